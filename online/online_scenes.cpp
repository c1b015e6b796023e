#include "online/online_scenes.h"

#include "online/friends.h"
#include "online/friends_game.h"
#include "platform/widgets.h"
#include "platform/sprite_holder.h"
#include "platform/top_menu.h"

namespace valcor {

namespace {

// The table's error pop-up; it stays up over the table, which the user can still leave by its menu.
Node& build_table_error_popup(Node& root) {
    Node& popup = make_panel(root, "ErrorPopup", {0, 40}, {400, 230}, theme::panel_solid);
    popup.modal = true;
    popup.visible = false;
    make_label(popup, "Title", "Sorry", {0, 82}, {340, 40}, 26, theme::gold).text->bold = true;
    make_label(popup, "ErrorText", "", {0, 12}, {370, 100}, 20, theme::text).text->wrap = true;
    make_button(popup, "ErrorMenuButton", "Main Menu", "main_menu", "", {0, -78}, {220, 50}, theme::button, 22).default_button =
        true;
    return popup;
}

// Shown over the table while the friend or this phone's connection is away.
void build_reconnect_notice(Node& root) {
    Node& notice = make_label(root, "ReconnectNotice", "", {0, 120}, {420, 64}, 20, theme::gold);
    notice.text->wrap = true;
    notice.fill = theme::panel_solid;  // the directions under it must not show through
    notice.visible = false;
}

}  // namespace

void register_online_scenes(SceneManager& scenes) {
    // Pictures are read on first use and shared by every later scene.
    auto avatars = std::make_shared<std::vector<PicturePtr>>();
    scenes.register_scene("Friends", [avatars](Scene& scene) {
        if (avatars->empty()) *avatars = builtin_avatars().Sprites;
        const LobbyObjects objects = build_lobby_scene(scene);
        scene.add_controller<Friends>(objects, *avatars);
    });
    auto art = std::make_shared<std::shared_ptr<TableArt>>();
    scenes.register_scene("FriendsTable", [art](Scene& scene) {
        if (!*art) *art = TableArt::load();
        TableOptions options;
        options.undo_button = false;
        options.menu_entries = {{"Main Menu", "main_menu", ""},
                                {"Leave Table", "menu_with_ad", ""},
                                {"Exit Game", "exit_with_ad", ""}};
        const TableObjects objects = build_table_scene(scene, **art, options);
        Node& popup = build_table_error_popup(scene.root());
        build_reconnect_notice(scene.root());
        FriendsGame& game = scene.add_controller<FriendsGame>(objects, *art, popup);
        game.flash = &scene.add_controller<Flash>(*objects.discardButton, (*art)->discard_bright, (*art)->discard_dim);
        scene.add_controller<TopMenu>(*objects.Menu);
    });
}

}  // namespace valcor
