#pragma once
#include "platform/scene_manager.h"

namespace valcor {

// Registers the lobby ("Friends") and the online table ("FriendsTable").
void register_online_scenes(SceneManager& scenes);

}  // namespace valcor
