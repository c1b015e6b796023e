#pragma once
// A list of pictures that a scene hands to its controllers.
#include <string>
#include <vector>

#include "platform/picture.h"

namespace valcor {

struct SpriteHolder {
    std::vector<PicturePtr> Sprites;
};

// The built-in user pictures, assets/avatars/avatar_0.svg upward, as many as there are in a row.
SpriteHolder builtin_avatars();

}  // namespace valcor
