#pragma once
#include "platform/scene_manager.h"

namespace valcor {

// Registers the menus and records screens.
void register_screen_scenes(SceneManager& scenes);

}  // namespace valcor
