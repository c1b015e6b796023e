/*
 * Makes shared images and gives each two numbers for caches. The factories pass the constructor
 * either text or bytes with a zero size, or a pixel buffer with its dimensions; nothing is decoded
 * or checked on the way. Serials come from one atomic counter, so two threads making pictures
 * cannot draw the same one.
 */
#include "platform/picture.h"

#include <atomic>
#include <fstream>
#include <functional>
#include <sstream>

namespace valcor {

namespace {
std::atomic<std::uint64_t> next_serial{1};
}

Picture::Picture(Kind kind, std::string data, int width, int height, std::vector<std::uint8_t> rgba)
    : kind_(kind), data_(std::move(data)), width_(width), height_(height), rgba_(std::move(rgba)),
      serial_(next_serial++) {
    // The top bit apart, so no content collides with a serial.
    const std::uint64_t tag = std::uint64_t{1} << 63;
    const std::uint64_t encoded = kind_ == Kind::Encoded ? 1 : 0;
    // The two shifts leave bit 63 free for the tag and bit 0 for the kind, so the same bytes held
    // as SVG and as encoded data get different keys.
    content_key_ = kind_ == Kind::Pixels ? serial_ : tag | (std::hash<std::string>{}(data_) >> 2 << 1) | encoded;
}

PicturePtr Picture::svg(std::string text) {
    return PicturePtr(new Picture(Kind::Svg, std::move(text), 0, 0, {}));
}

PicturePtr Picture::encoded(std::string bytes) {
    return PicturePtr(new Picture(Kind::Encoded, std::move(bytes), 0, 0, {}));
}

PicturePtr Picture::pixels(int width, int height, std::vector<std::uint8_t> rgba) {
    return PicturePtr(new Picture(Kind::Pixels, {}, width, height, std::move(rgba)));
}

std::vector<std::uint8_t> Picture::release_pixels(PicturePtr&& picture) {
    if (!picture) return {};
    std::vector<std::uint8_t> rgba;
    if (picture.use_count() == 1) {
        // Only this pointer is left, and every picture is made mutable by the factories above.
        rgba = std::move(const_cast<Picture&>(*picture).rgba_);
    } else {
        rgba = picture->rgba_;
    }
    // The caller's pointer ends up null on both paths.
    picture.reset();
    return rgba;
}

PicturePtr Picture::file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return nullptr;
    std::ostringstream content;
    content << in.rdbuf();
    // The match is case-sensitive: "a.svg" is SVG, while "a.SVG" is taken as encoded bytes.
    const bool is_svg = path.size() > 4 && path.compare(path.size() - 4, 4, ".svg") == 0;
    return is_svg ? svg(content.str()) : encoded(content.str());
}

}  // namespace valcor
