/*
 * Loads the avatar pictures by probing numbered files and the persona pictures by walking the
 * roster, each into a SpriteHolder in index order.
 */
#include "screens/sprite_holder.h"

#include <filesystem>

#include "core/persona_roster.h"
#include "platform/widgets.h"

namespace valcor {

SpriteHolder builtin_avatars() {
    SpriteHolder holder;
    for (int n = 0;; ++n) {
        const std::string relative = "avatars/avatar_" + std::to_string(n) + ".svg";
        std::error_code error;
        // The numbering must have no gaps: with 0, 1 and 3 present only two load. The error code
        // makes a failed lookup end the loop instead of throwing.
        if (!std::filesystem::exists(asset_path(relative), error)) break;
        PicturePtr picture = asset_picture(relative);
        if (!picture) break;
        holder.Sprites.push_back(std::move(picture));
    }
    return holder;
}

SpriteHolder persona_pictures() {
    SpriteHolder holder;
    for (const auto& persona : persona_roster) holder.Sprites.push_back(asset_picture(persona_picture_path(persona.picture)));
    return holder;
}

}  // namespace valcor
