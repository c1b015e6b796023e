/*
 * Renders a picture into a square and scales down the alpha near and beyond the inscribed circle,
 * leaving the colours as they are.
 */
#include "platform/user_pictures.h"

#include <algorithm>
#include <cmath>

namespace valcor {

PicturePtr round_picture(PictureCodec& codec, const Picture& picture, int side) {
    // Zero picks the size: 300 by 200 gives 200, 800 by 600 gives 512, and an unknown size gives
    // 256.
    if (side == 0) {
        const auto natural = codec.natural_size(picture);
        side = natural ? std::clamp(std::min(natural->first, natural->second), 1, 512) : 256;
    }
    if (side <= 0) return nullptr;
    PicturePtr square = codec.render(picture, side, side);
    if (!square || square->width() != side || square->height() != side) return nullptr;
    std::vector<std::uint8_t> rgba = square->rgba();
    const float centre = side / 2.0f, radius = side / 2.0f;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const float distance = std::hypot(x + 0.5f - centre, y + 0.5f - centre);
            // Measured from the pixel's centre: 0.4 inside the circle keeps 40% of the alpha, one
            // pixel or more inside keeps it all.
            const float keep = std::clamp(radius - distance, 0.0f, 1.0f);
            std::uint8_t& alpha = rgba[(static_cast<std::size_t>(y) * side + x) * 4 + 3];
            alpha = static_cast<std::uint8_t>(std::lround(alpha * keep));
        }
    return Picture::pixels(side, side, std::move(rgba));
}

}  // namespace valcor
