#include "screens/screen_scenes.h"

#include "platform/widgets.h"
#include "screens/howtoplay.h"
#include "screens/top_menu.h"

namespace valcor {

namespace {

// Stands in for the main menu until the real one is built: a way to the rules and the table.
void build_placeholder_menu(Scene& scene) {
    Node& root = scene.root();
    root.fill = theme::felt;
    make_label(root, "Title", "Valcor", {0, 250}, {400, 80}, 56, theme::gold);
    make_button(root, "howtoplay", "How to Play", "Change_Scene", "Howtoplay", {0, 40}, {280, 70});
    make_button(root, "newgame", "Play", "Change_Scene", "Table", {0, -60}, {280, 70}, theme::button_warm);
    Node& menu = build_top_menu(root, standard_top_menu_entries());
    scene.add_controller<TopMenu>(menu);
}

}  // namespace

void register_screen_scenes(SceneManager& scenes) {
    scenes.register_scene("Menu", build_placeholder_menu);
    scenes.register_scene("Howtoplay", build_howtoplay_scene);
}

}  // namespace valcor
