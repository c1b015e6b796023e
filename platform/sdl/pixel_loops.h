#pragma once
// Loops over rows of 32-bit pixels, built to run as vector code: the offscreen frame's plain copies
// and its read-back, and the felt. Rows are `pitch` bytes apart.
#include <cstdint>

namespace valcor::sdl {

// Straight-alpha R, G, B, A pixels over B, G, R, A ones (SDL's ARGB8888 on a little-endian
// machine), with the very arithmetic of SDL's software blitter for this pair of formats, so that a
// frame looks the same whichever of the two drew it.
void blend_rgba_over_argb(const std::uint8_t* from, int from_pitch, std::uint8_t* to, int to_pitch, int width,
                          int height);

// B, G, R, A bytes to R, G, B, A.
void swap_red_and_blue(const std::uint8_t* from, int from_pitch, std::uint8_t* to, int to_pitch, int width, int height);

// R, G, B, A pixels of the felt: (red, green, blue) darkened toward the edges by up to `vignette`,
// smoothly, with a little ordered dither where it darkens, so that the dark greens do not band.
void felt_rgba(std::uint8_t* to, int to_pitch, int width, int height, float red, float green, float blue, float vignette);

}  // namespace valcor::sdl
