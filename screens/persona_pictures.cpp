/*
 * Loads a picture for each persona_roster entry, so one index serves both the roster and Sprites.
 */
#include "screens/persona_pictures.h"

#include "core/persona_roster.h"
#include "platform/widgets.h"

namespace valcor {

SpriteHolder persona_pictures() {
    SpriteHolder holder;
    for (const auto& persona : persona_roster) holder.Sprites.push_back(asset_picture(persona_picture_path(persona.picture)));
    return holder;
}

}  // namespace valcor
