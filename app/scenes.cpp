/*
 * Fills a scene manager by handing it in turn to the screen, single and online registration
 * functions.
 */
#include "app/scenes.h"

#include "online/online_scenes.h"
#include "screens/screen_scenes.h"
#include "single/single_scenes.h"

namespace valcor {

void register_all_scenes(SceneManager& scenes) {
    register_screen_scenes(scenes);
    register_single_scenes(scenes);
    register_online_scenes(scenes);
}

}  // namespace valcor
