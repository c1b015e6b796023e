/*
 * Lets tests read one pixel of a picture, compare colours within a tolerance and print them when a
 * check fails.
 */
#pragma once
// Reading and comparing pixels of rendered frames.
#include <cstdlib>
#include <ostream>

#include "platform/geometry.h"
#include "platform/picture.h"

namespace valcor {

inline std::ostream& operator<<(std::ostream& out, const Color& c) {
    return out << "rgba(" << int(c.r) << "," << int(c.g) << "," << int(c.b) << "," << int(c.a) << ")";
}

inline Color pixel(const Picture& picture, int x, int y) {
    // Rows are packed, 4 bytes a pixel: (2, 1) in a picture 10 wide starts at byte 48. Callers
    // keep x and y inside.
    const auto* p = picture.rgba().data() + (static_cast<std::size_t>(y) * picture.width() + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

inline bool near(Color a, Color b, int tolerance = 6) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance &&
           std::abs(a.a - b.a) <= tolerance;
}

}  // namespace valcor
