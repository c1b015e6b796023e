#include "platform/sdl/pixel_loops.h"

#include <cstddef>
#include <cstring>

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

}  // namespace valcor::sdl
