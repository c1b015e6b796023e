#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace valcor {

// An image as the game holds it: SVG text (rendered at whatever size it is drawn), encoded
// PNG/JPEG bytes, or raw RGBA pixels. Pictures are immutable and shared.
class Picture {
public:
    enum class Kind { Svg, Encoded, Pixels };

    static std::shared_ptr<const Picture> svg(std::string text);
    static std::shared_ptr<const Picture> encoded(std::string bytes);
    static std::shared_ptr<const Picture> pixels(int width, int height, std::vector<std::uint8_t> rgba);
    // Reads a file of any of the three kinds (SVG by its extension); nullptr when unreadable.
    static std::shared_ptr<const Picture> file(const std::string& path);
    // The RGBA pixels of `picture`, which is let go: moved out when nothing else holds it (a
    // renderer reusing the frame it handed out last), copied otherwise.
    static std::vector<std::uint8_t> release_pixels(std::shared_ptr<const Picture>&& picture);

    Kind kind() const { return kind_; }
    const std::string& data() const { return data_; }  // SVG text or encoded bytes
    const std::vector<std::uint8_t>& rgba() const { return rgba_; }
    int width() const { return width_; }
    int height() const { return height_; }
    // Distinct for every picture made; renderers key their caches on it.
    std::uint64_t serial() const { return serial_; }
    // Equal for pictures of equal content (SVG text or encoded bytes), so every scene that reads
    // the same file shares what was drawn from it; raw pixels are keyed by their serial.
    std::uint64_t content_key() const { return content_key_; }

private:
    Picture(Kind kind, std::string data, int width, int height, std::vector<std::uint8_t> rgba);
    Kind kind_;
    std::string data_;
    int width_ = 0, height_ = 0;
    std::vector<std::uint8_t> rgba_;
    std::uint64_t serial_;
    std::uint64_t content_key_;
};

using PicturePtr = std::shared_ptr<const Picture>;

}  // namespace valcor
