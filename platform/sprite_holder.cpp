/*
 * Gathers the avatar files numbered from 0 and stops at the first that is missing or does not
 * load: with 0, 1 and 3 on disk the holder gets two pictures.
 */
#include "platform/sprite_holder.h"

#include <filesystem>

#include "platform/widgets.h"

namespace valcor {

SpriteHolder builtin_avatars() {
    SpriteHolder holder;
    for (int n = 0;; ++n) {
        const std::string relative = "avatars/avatar_" + std::to_string(n) + ".svg";
        std::error_code error;
        if (!std::filesystem::exists(asset_path(relative), error)) break;
        PicturePtr picture = asset_picture(relative);
        if (!picture) break;
        holder.Sprites.push_back(std::move(picture));
    }
    return holder;
}

}  // namespace valcor
