/*
 * Plain value types for positions and colours, compared member by member for exact equality;
 * vectors start at zero and a colour as opaque white.
 */
#pragma once
#include <cstdint>

namespace valcor {

struct Vec2 {
    float x = 0, y = 0;
    friend bool operator==(const Vec2&, const Vec2&) = default;
};

struct Vec3 {
    float x = 0, y = 0, z = 0;
    friend bool operator==(const Vec3&, const Vec3&) = default;
};

struct Color {
    std::uint8_t r = 255, g = 255, b = 255, a = 255;
    friend bool operator==(const Color&, const Color&) = default;
};

}  // namespace valcor
