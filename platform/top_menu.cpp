/*
 * Builds the corner button and its hidden drop-down panel, and runs what their buttons ask for.
 * Buttons carry only a handler name and an argument; TopMenu binds those names to its methods, so
 * a name in the entry list must match one bound in the constructor.
 */
#include "platform/top_menu.h"

#include "build_settings.h"
#include "platform/widgets.h"

namespace valcor {

std::vector<TopMenuEntry> standard_top_menu_entries() {
    return {{"Main Menu", "Change_Scene", "Menu"},   {"How to Play", "Change_Scene", "Howtoplay"},
            {"Settings", "Change_Scene", "Options"}, {"Statistics", "Change_Scene", "Stats"},
            {"Privacy", "Privacy_Click", ""},        {"Exit", "exit_game", ""}};
}

namespace {
// Every screen has the menu: its icon is read from disk once, not at each scene load.
PicturePtr menu_icon() {
    // Shared by all scenes; a load that gives no picture is tried again at the next call.
    static PicturePtr icon;
    if (!icon) icon = asset_picture("ui/menu_button.svg");
    return icon;
}
}  // namespace

Node& build_top_menu(Node& root, const std::vector<TopMenuEntry>& entries, const std::string& button_name) {
    Node& button = make_button(root, button_name, "", "top_button_click", "", {}, {50, 50}, theme::panel);
    // The same top right corner on every screen.
    button.anchor = {1, 1};
    button.set_anchored_position(-36, -36);
    make_image(button, "Icon", menu_icon(), {}, {44, 44});

    const float row = 58;
    // Six entries make 58 * 6 + 24 = 372, which leaves 12 above the first row and 12 below the
    // last.
    const float height = row * entries.size() + 24;
    Node& menu = make_panel(root, "Menu", {}, {280, height}, theme::panel_solid);
    menu.anchor = {1, 1};
    // The position is that of the panel's centre: half its width plus 14 in from the right edge,
    // its top 72 below the screen's.
    menu.set_anchored_position(-14 - 140, -72 - height / 2);
    menu.visible = false;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto& entry = entries[i];
        // Rows run downward from the top: with six entries the centres lie at 145, 87 and so on to
        // -145. A handler whose name begins with "exit" gets the danger colour.
        make_button(menu, "Entry" + std::to_string(i), entry.caption, entry.handler, entry.argument,
                    {0, height / 2 - 12 - row / 2 - row * i}, {250, row - 10},
                    entry.handler.rfind("exit", 0) == 0 ? theme::danger : theme::button, 22);
    }
    return menu;
}

// Keeps a plain pointer to the panel, so the node must outlive this controller.
TopMenu::TopMenu(Scene& scene, Node& menu) : Controller(scene), Menu(&menu) {
    bind("top_button_click", [this] { top_button_click(); });
    bind("hide_menu", [this] { hide_menu(); });
    bind("Change_Scene", [this](const std::string& target) { Change_Scene(target); });
    bind("Privacy_Click", [this] { Privacy_Click(); });
    bind("exit_game", [this] { exit_game(); });
}

void TopMenu::top_button_click() {
    Menu->visible = !Menu->visible;
    // Drawn above everything else of the screen while open.
    if (Menu->visible) Menu->set_as_last_sibling();
}

void TopMenu::hide_menu() { Menu->visible = false; }

void TopMenu::Change_Scene(const std::string& Scene) { load_scene(Scene); }

void TopMenu::Privacy_Click() {
    platform().system.open_url(build::privacy_url);
    hide_menu();
}

void TopMenu::exit_game() { platform().system.quit(); }

void TopMenu::update() {
    if (back_pressed() && Menu->visible) hide_menu();
}

}  // namespace valcor
