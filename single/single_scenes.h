#pragma once
#include "platform/scene_manager.h"

namespace valcor {

// Registers "Table", the game against the computer.
void register_single_scenes(SceneManager& scenes);

}  // namespace valcor
