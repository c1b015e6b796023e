#include "app/scenes.h"

#include "screens/screen_scenes.h"
#if __has_include("single/single_scenes.h")
#include "single/single_scenes.h"
#define VALCOR_HAS_SINGLE 1
#endif
#if __has_include("online/online_scenes.h")
#include "online/online_scenes.h"
#define VALCOR_HAS_ONLINE 1
#endif

namespace valcor {

void register_all_scenes(SceneManager& scenes) {
    register_screen_scenes(scenes);
#ifdef VALCOR_HAS_SINGLE
    register_single_scenes(scenes);
#endif
#ifdef VALCOR_HAS_ONLINE
    register_online_scenes(scenes);
#endif
}

}  // namespace valcor
