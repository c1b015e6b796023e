#pragma once
// PNG with 8-bit red, green and blue channels and no alpha, which the share needs and the
// platform's codec (RGBA) does not write.
#include <cstdint>
#include <string>
#include <vector>

namespace valcor {

// `rgb` holds width x height pixels of three bytes, rows from the top.
std::string encode_png_rgb(int width, int height, const std::vector<std::uint8_t>& rgb);

}  // namespace valcor
