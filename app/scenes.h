#pragma once
#include "platform/scene_manager.h"

namespace valcor {

// Every screen of the game, by its scene name.
void register_all_scenes(SceneManager& scenes);

}  // namespace valcor
