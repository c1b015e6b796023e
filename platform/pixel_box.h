#pragma once
// Where a node lands on a target in pixels, worked out once for every renderer so the window and
// the browser place each part alike.
#include "platform/node.h"

namespace valcor {

// A box in pixels: top left corner, y down.
struct PixelBox {
    float x = 0, y = 0, w = 0, h = 0;
};

// The node's box on a target `half_w` * 2 by `half_h` * 2 pixels at `units` pixels per unit, the
// canvas's origin at the target's centre with y up.
inline PixelBox pixel_box_of(const Node& node, float units, float half_w, float half_h) {
    const Vec2 centre = node.world_position();
    const float s = node.world_scale() * units;
    const float w = node.size.x * s, h = node.size.y * s;
    return {half_w + centre.x * units - w / 2, half_h - centre.y * units - h / 2, w, h};
}

}  // namespace valcor
