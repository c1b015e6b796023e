#pragma once
// Boxes in a table's layout units, for fitting the table's bands to the screen.
#include <algorithm>

#include "platform/geometry.h"

namespace valcor {

struct Extent {
    float left = 0, bottom = 0, right = 0, top = 0;
    bool empty = true;

    static Extent around(Vec2 centre, Vec2 half) {
        return {centre.x - half.x, centre.y - half.y, centre.x + half.x, centre.y + half.y, false};
    }
    void add(const Extent& o) {
        if (o.empty) return;
        if (empty) {
            *this = o;
            return;
        }
        left = std::min(left, o.left), bottom = std::min(bottom, o.bottom);
        right = std::max(right, o.right), top = std::max(top, o.top);
    }
    Extent moved(Vec2 by) const { return empty ? *this : Extent{left + by.x, bottom + by.y, right + by.x, top + by.y, false}; }
    float height() const { return empty ? 0 : top - bottom; }
    // The width the extent needs when centred on x = 0.
    float centred_width() const { return empty ? 0 : 2 * std::max(-left, right); }
};

}  // namespace valcor
