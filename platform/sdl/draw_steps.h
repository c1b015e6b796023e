#pragma once
// What a frame drew, step by step, so that the next frame can work out where it looks different
// and redraw only there: a pixel looks the same when the same steps cover it in the same order.
#include <SDL.h>

#include <cstdint>
#include <vector>

#include "platform/geometry.h"
#include "platform/pixel_box.h"

namespace valcor::sdl {

struct DrawStep {
    enum class Kind : std::uint8_t { Background, Fill, Ring, Copy };
    Kind kind = Kind::Fill;
    SDL_Rect clip{};    // the clip it is drawn under
    SDL_Rect bounds{};  // every pixel it may change, inside the clip; never empty
    PixelBox box{};     // Fill, Ring
    float radius = 0, gap = 0, thickness = 0;
    Color colour{};  // Fill, Ring; a Copy's colour and alpha modulation; the Background's base
    SDL_Texture* texture = nullptr;    // Copy; Background (none: the plain base colour)
    std::uint64_t texture_serial = 0;  // tells textures apart across frames, whatever their address
    SDL_Rect dest{};                   // Copy
    // A Copy to another size: the scaler may sample differently under a narrower clip, so such a
    // step is only ever redrawn whole.
    bool scaled = false;
};

// Equal in everything that decides the pixels (the texture by its serial, not its address).
bool same_look(const DrawStep& a, const DrawStep& b);

// Where a target that shows `before` must be redrawn with `now` to look as if drawn afresh:
// the old and new bounds of every step that appeared, went, changed or changed its order, grown
// to take in whole any scaled copy they touch, and merged where that costs little.
std::vector<SDL_Rect> changed_rects(const std::vector<DrawStep>& before, const std::vector<DrawStep>& now,
                                    const SDL_Rect& target);

}  // namespace valcor::sdl
