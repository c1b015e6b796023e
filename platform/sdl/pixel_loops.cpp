#include "platform/sdl/pixel_loops.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

// Built with -O3 (see CMakeLists.txt), and on x86-64 also for AVX2, picked when the processor has it.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define VALCOR_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define VALCOR_VECTOR_CLONES
#endif

namespace valcor::sdl {

VALCOR_VECTOR_CLONES
void blend_rgba_over_argb(const std::uint8_t* from, int from_pitch, std::uint8_t* to, int to_pitch, int width,
                          int height) {
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* in = from + static_cast<std::ptrdiff_t>(y) * from_pitch;
        std::uint8_t* out = to + static_cast<std::ptrdiff_t>(y) * to_pitch;
        for (int x = 0; x < width; ++x) {
            std::uint32_t s, d;
            std::memcpy(&s, in + 4 * x, 4);
            std::memcpy(&d, out + 4 * x, 4);
            const std::uint32_t a = s >> 24;
            s = (s & 0xff00ff00u) | (s >> 16 & 0xffu) | (s & 0xffu) << 16;
            // Red and blue side by side, then green: each moves toward the picture's by a/256 of the
            // way, rounded down; a transparent pixel leaves the target and an opaque one replaces it.
            std::uint32_t rb = d & 0xff00ffu, g = d & 0xff00u;
            rb = (rb + (((s & 0xff00ffu) - rb) * a >> 8)) & 0xff00ffu;
            g = (g + (((s & 0xff00u) - g) * a >> 8)) & 0xff00u;
            const std::uint32_t alpha = a + ((d >> 24) * (255 - a) >> 8);
            const std::uint32_t mixed = rb | g | alpha << 24;
            const std::uint32_t result = a == 0 ? d : a == 255 ? (s | 0xff000000u) : mixed;
            std::memcpy(out + 4 * x, &result, 4);
        }
    }
}

VALCOR_VECTOR_CLONES
void swap_red_and_blue(const std::uint8_t* from, int from_pitch, std::uint8_t* to, int to_pitch, int width, int height) {
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* in = from + static_cast<std::ptrdiff_t>(y) * from_pitch;
        std::uint8_t* out = to + static_cast<std::ptrdiff_t>(y) * to_pitch;
        for (int x = 0; x < width; ++x) {
            std::uint32_t p;
            std::memcpy(&p, in + 4 * x, 4);
            p = (p & 0xff00ff00u) | (p >> 16 & 0xffu) | (p & 0xffu) << 16;
            std::memcpy(out + 4 * x, &p, 4);
        }
    }
}

namespace {

// std::clamp to 0..255, written so that it needs no branch.
inline float to_byte(float value) { return value < 0.0f ? 0.0f : 255.0f < value ? 255.0f : value; }

}  // namespace

VALCOR_VECTOR_CLONES
void felt_rgba(std::uint8_t* to, int to_pitch, int width, int height, float red, float green, float blue, float vignette) {
    static constexpr float dither[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    // The dither of every pixel in rows of each of its four kinds; per row, how much of the colour
    // each pixel keeps and whether it is dithered; then the bytes. All plain enough for vector code.
    const std::size_t w = static_cast<std::size_t>(std::max(width, 0));
    std::vector<float> noise(4 * w), keep(w), dithered(w);
    for (int k = 0; k < 4; ++k)
        for (std::size_t x = 0; x < w; ++x) noise[k * w + x] = dither[k][x & 3] / 16.0f - 0.5f;
    for (int y = 0; y < height; ++y) {
        const float v = 2.0f * (y + 0.5f) / height - 1;
        for (int x = 0; x < width; ++x) {
            const float u = 2.0f * (x + 0.5f) / width - 1;
            const float distance = std::sqrt((u * u + v * v) / 2);
            const float along = (distance - 0.3f) / 0.7f;
            const float t = along < 0.0f ? 0.0f : 1.0f < along ? 1.0f : along;
            keep[x] = 1 - vignette * t * t * (3 - 2 * t);
            dithered[x] = t > 0 ? 1.0f : 0.0f;
        }
        const float* row_noise = noise.data() + (y & 3) * w;
        std::uint8_t* row = to + static_cast<std::ptrdiff_t>(y) * to_pitch;
        for (int x = 0; x < width; ++x) {
            const float n = row_noise[x] * dithered[x];
            std::uint8_t* p = row + x * 4;
            p[0] = static_cast<std::uint8_t>(static_cast<int>(to_byte(red * keep[x] + n + 0.5f)));
            p[1] = static_cast<std::uint8_t>(static_cast<int>(to_byte(green * keep[x] + n + 0.5f)));
            p[2] = static_cast<std::uint8_t>(static_cast<int>(to_byte(blue * keep[x] + n + 0.5f)));
            p[3] = 255;
        }
    }
}

}  // namespace valcor::sdl
