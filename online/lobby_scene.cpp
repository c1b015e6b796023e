// The lobby's scene content: felt, the navy code panel with the two player slots, Play, the menu
// panel and the error pop-up.
#include "online/friends.h"
#include "platform/widgets.h"

namespace valcor {

namespace {

// A player slot: the picture in a gold ring above a name ribbon; tapping one's own picture opens
// the profile.
Node& make_player_slot(Node& panel, const std::string& name, int seat) {
    // Both slots start at this same spot, so they overlap until one is moved.
    Node& slot = make_node(panel, name, {0, -20}, {160, 200});
    Node& button = make_image(slot, "Button", asset_picture("ui/gold_ring.svg"), {0, 22}, {128, 128});
    // The seat reaches the handler as text: "0" for Player1, "1" for Player2.
    button.button = ButtonPart{"Click_Avatar", std::to_string(seat)};
    // At 104 inside a 128 picture, the mask leaves a 12-unit rim of the ring on each side.
    Node& mask = make_node(button, "MaskImage", {}, {104, 104});
    make_image(mask, "Opponent", asset_picture("avatars/avatar_0.svg"), {}, {104, 104});
    Node& ribbon = make_panel(slot, "wstega", {0, -70}, {150, 38}, theme::button, 19);
    make_label(ribbon, "Text", "", {}, {144, 34}, 20, theme::text);
    slot.visible = false;
    return slot;
}

}  // namespace

// The result holds plain pointers to nodes built under the scene's root, so they must not be used
// once those nodes are gone.
LobbyObjects build_lobby_scene(Scene& scene) {
    LobbyObjects o;
    Node& root = scene.root();
    // Set before the children are made, because the vignette below copies this size.
    root.size = scene.platform().screen.canvas_size();
    Node& felt = make_node(root, "Felt", {}, {4000, 4000});
    felt.fill = theme::felt;
    make_image(felt, "Vignette", asset_picture("ui/vignette.svg"), {}, root.size);

    // Children are placed from this node's centre, with y growing upwards. Its lower edge is at 40
    // - 250 = -210.
    o.MainPanel = &make_node(root, "MainPanel", {0, 40}, {500, 500});
    o.Background = &make_panel(*o.MainPanel, "Background", {}, {425, 500});
    make_label(*o.MainPanel, "Title", "Play a Friend", {0, 212}, {340, 44}, 30, theme::gold).text->bold = true;
    o.HeaderText = &make_label(*o.MainPanel, "HeaderText", "", {0, 158}, {340, 64}, 22, theme::text);
    o.GameCode = &make_label(*o.MainPanel, "GameCode", "", {0, 98}, {380, 76}, 64, theme::gold);
    o.GameCode->text->bold = true;
    o.Player1 = &make_player_slot(*o.MainPanel, "Player1", 0);
    o.Player2 = &make_player_slot(*o.MainPanel, "Player2", 1);
    o.FooterText = &make_label(*o.MainPanel, "FooterText", "", {0, -185}, {340, 64}, 20, theme::text_dim);
    o.FooterText->text->wrap = true;
    o.Avatars = &make_node(root, "Avatars");
    o.Avatars->visible = false;

    // Below the panel, so that an error standing over the panel never hides the start of the game.
    o.PlayButton = &make_button(root, "PlayButton", "Play", "Click_Play", "", {0, -300}, {240, 64}, theme::button_warm, 30);
    o.PlayButton->default_button = true;
    o.PlayButton->visible = false;

    Node& menu_button = make_button(root, "MenuButton", "", "Click_Menu", "", {}, {50, 50}, theme::panel);
    // The button's centre sits 36 units in from the top right corner; half its width is 25, so 11
    // units stay free at both edges.
    menu_button.anchor = {1, 1};  // where every screen has it
    menu_button.set_anchored_position(-36, -36);
    make_image(menu_button, "Icon", asset_picture("ui/menu_button.svg"), {}, {44, 44});

    o.ClickMenuPanel = &make_panel(root, "ClickMenuPanel", {0, 40}, {320, 430}, theme::panel_solid);
    o.ClickMenuPanel->modal = true;
    o.ClickMenuPanel->visible = false;
    // Rows run from top to bottom in this order. ResumeButton names the same handler as the corner
    // menu button, so a change to Click_Menu affects both.
    const struct {
        const char *name, *caption, *handler;
    } entries[] = {{"ShareButton", "Share Invitation", "share"}, {"RulesButton", "How to Play", "Click_How_to_Play"},
                   {"SettingsButton", "Settings", "Click_Settings"}, {"MenuExitButton", "Main Menu", "Main_Menu"},
                   {"ResumeButton", "Back to Lobby", "Click_Menu"},  {"QuitButton", "Exit", "exit"}};
    // Six rows 66 apart run from 165 to -165, centred in the panel. A seventh would land at -231,
    // past the lower edge at -215, so the panel must grow with the list.
    float y = 165;
    for (const auto& entry : entries) {
        // The handler also picks the colour. It is wrapped in std::string because comparing two
        // char pointers would compare addresses, not text.
        make_button(*o.ClickMenuPanel, entry.name, entry.caption, entry.handler, "", {0, y}, {270, 52},
                    std::string(entry.handler) == "exit" ? theme::danger : theme::button, 22);
        y -= 66;
    }

    o.ErrorPopup = &make_panel(root, "ErrorPopup", {0, 60}, {400, 240}, theme::panel_solid);
    o.ErrorPopup->modal = true;
    o.ErrorPopup->visible = false;
    make_label(*o.ErrorPopup, "Title", "Sorry", {0, 88}, {340, 40}, 26, theme::gold).text->bold = true;
    o.ErrorText = &make_label(*o.ErrorPopup, "ErrorText", "", {0, 18}, {360, 100}, 20, theme::text);
    o.ErrorText->text->wrap = true;
    // The caption matches MenuExitButton's, but this one calls Click_Exit, not Main_Menu.
    make_button(*o.ErrorPopup, "ErrorMenuButton", "Main Menu", "Click_Exit", "", {0, -80}, {220, 50}, theme::button, 22)
        .default_button = true;
    return o;
}

}  // namespace valcor
