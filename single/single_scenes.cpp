/*
 * Registers the builder of the "Table" scene, which lays out the objects and adds the game with
 * the controllers that work beside it.
 */
#include "single/single_scenes.h"

#include "single/main_game.h"

namespace valcor {

void register_single_scenes(SceneManager& scenes) {
    // The pictures are read on the first table and shared by every later one.
    auto art = std::make_shared<std::shared_ptr<TableArt>>();
    // The lambda owns a share of the outer pointer, so the pictures outlast this function; a null
    // inner pointer marks the first build.
    scenes.register_scene("Table", [art](Scene& scene) {
        if (!*art) *art = TableArt::load();
        TableOptions options;
        options.menu_entries = {{"Main Menu", "main_menu", ""},
                                {"Leave Table", "menu_with_ad", ""},
                                {"Exit Game", "exit_with_ad", ""}};
        const TableObjects objects = build_table_scene(scene, **art, options);
        MainGame& game = scene.add_controller<MainGame>(objects, *art);
        game.flash = &scene.add_controller<Flash>(*objects.discardButton, (*art)->discard_bright, (*art)->discard_dim);
        scene.add_controller<TopMenu>(*objects.Menu);
    });
}

}  // namespace valcor
