#include "screens/screen_scenes.h"

#include "screens/howtoplay.h"
#include "screens/menu.h"
#include "screens/opponents.h"
#include "screens/options.h"
#include "screens/profile.h"
#include "screens/stats.h"

namespace valcor {

void register_screen_scenes(SceneManager& scenes) {
    scenes.register_scene("Menu", build_menu_scene);
    scenes.register_scene("Profile", build_profile_scene);
    scenes.register_scene("Options", build_options_scene);
    scenes.register_scene("Stats", build_stats_scene);
    scenes.register_scene("Opponents", build_opponents_scene);
    scenes.register_scene("Howtoplay", build_howtoplay_scene);
    // The lobby asks for these names: the same rules and settings screens under a second name.
    scenes.register_scene("HowToPlay", build_howtoplay_scene);
    scenes.register_scene("Settings", build_options_scene);
}

}  // namespace valcor
