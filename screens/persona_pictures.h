#pragma once
#include "platform/sprite_holder.h"

namespace valcor {

// The twelve persona pictures in roster order.
SpriteHolder persona_pictures();

}  // namespace valcor
