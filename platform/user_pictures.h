#pragma once
// The users' photos: where the game server keeps the pictures it was sent, and how a photo is
// shown wherever an avatar stands: cut round, as the built-in pictures are drawn.
#include <string>

#include "platform/pictures.h"

namespace valcor {

inline std::string server_avatar_url(const std::string& server_url, int index) {
    return server_url + "/Valcor/UserPics/" + std::to_string(index) + ".jpg";
}

// The picture drawn into a square of `side` pixels (by default its own smaller side, at most 512)
// with everything outside the inscribed circle clear, its rim smoothed over a pixel; nullptr when
// the picture cannot be drawn.
PicturePtr round_picture(PictureCodec& codec, const Picture& picture, int side = 0);

}  // namespace valcor
