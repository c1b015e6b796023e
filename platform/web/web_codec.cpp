/*
 * Turns pictures of any kind into RGBA pixels, measures them, and writes them out as PNG, JPEG or
 * temporary files. Rendering and both encoders go through one decode step, whose empty result
 * stands for failure and becomes a null picture or an empty string. Measuring takes its own path,
 * so an SVG has a size here although it yields no pixels. Reading the screen depends on the canvas
 * size having been set first.
 */
#include "platform/web/web_codec.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <regex>

#include "platform/web/page_bridge.h"

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image.h>
#include <stb_image_resize.h>
#include <stb_image_write.h>

namespace valcor::web {

namespace {

constexpr const char* temp_dir = "/tmp/valcor";

// Rows are packed with four bytes a pixel. Callers test rgba for emptiness, not the sizes, to
// learn whether decoding worked.
struct Decoded {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
};

Decoded decode(const Picture& picture) {
    Decoded out;
    if (picture.kind() == Picture::Kind::Pixels) {
        out.width = picture.width();
        out.height = picture.height();
        out.rgba = picture.rgba();
        return out;
    }
    if (picture.kind() != Picture::Kind::Encoded) return out;
    int channels = 0;
    const std::string& bytes = picture.data();
    // The last argument makes stb return four channels whatever the file holds, which is why the
    // copy below can count on width * height * 4 bytes.
    stbi_uc* pixels = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()), static_cast<int>(bytes.size()),
                                            &out.width, &out.height, &channels, 4);
    if (!pixels) return {};
    out.rgba.assign(pixels, pixels + static_cast<std::size_t>(out.width) * out.height * 4);
    stbi_image_free(pixels);
    return out;
}

// The declared size of an SVG: its width and height attributes, else its viewBox.
std::optional<std::pair<int, int>> svg_size(const std::string& text) {
    const std::size_t open = text.find("<svg");
    if (open == std::string::npos) return std::nullopt;
    // Only the opening tag is searched, so the width of a shape inside the drawing is not taken
    // for the drawing's own.
    const std::string tag = text.substr(open, text.find('>', open) - open);
    std::smatch found;
    // The \s before each name keeps stroke-width and the like from matching.
    const std::regex width(R"(\swidth\s*=\s*["']\s*([0-9.]+))"), height(R"(\sheight\s*=\s*["']\s*([0-9.]+))");
    const std::regex view_box(R"(viewBox\s*=\s*["']\s*[-0-9.]+[\s,]+[-0-9.]+[\s,]+([0-9.]+)[\s,]+([0-9.]+))");
    double w = 0, h = 0;
    if (std::regex_search(tag, found, width)) w = std::atof(found[1].str().c_str());
    if (std::regex_search(tag, found, height)) h = std::atof(found[1].str().c_str());
    // One missing side is enough to use the viewBox, and it then replaces both: width="100"
    // without a height and viewBox="0 0 40 20" gives 40 x 20.
    if ((w <= 0 || h <= 0) && std::regex_search(tag, found, view_box)) {
        w = std::atof(found[1].str().c_str());
        h = std::atof(found[2].str().c_str());
    }
    if (w < 1 || h < 1) return std::nullopt;
    return std::make_pair(static_cast<int>(w + 0.5), static_cast<int>(h + 0.5));
}

// stb hands over the encoded file in pieces through this callback; context is the string that
// collects them.
void append_bytes(void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
}

// A name with a slash, or one of the two dot names, could lead out of temp_dir, so it is refused.
bool plain_file_name(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

}  // namespace

PicturePtr WebPictureCodec::render(const Picture& picture, int width, int height) {
    // SVG is drawn by the canvas only; nothing in the game asks for its pixels.
    if (width <= 0 || height <= 0) return nullptr;
    const Decoded source = decode(picture);
    if (source.rgba.empty()) return nullptr;
    if (source.width == width && source.height == height) return Picture::pixels(width, height, source.rgba);
    std::vector<std::uint8_t> out(static_cast<std::size_t>(width) * height * 4);
    // The zero strides mean packed rows. The 4 is the channel count and the 3 is the index of
    // alpha, which stb resizes as plain coverage and not as an sRGB colour.
    if (!stbir_resize_uint8_srgb(source.rgba.data(), source.width, source.height, 0, out.data(), width, height, 0, 4, 3, 0))
        return nullptr;
    return Picture::pixels(width, height, std::move(out));
}

std::optional<std::pair<int, int>> WebPictureCodec::natural_size(const Picture& picture) {
    switch (picture.kind()) {
        case Picture::Kind::Pixels:
            if (picture.width() <= 0 || picture.height() <= 0) return std::nullopt;
            return std::make_pair(picture.width(), picture.height());
        case Picture::Kind::Svg: return svg_size(picture.data());
        case Picture::Kind::Encoded: {
            int w = 0, h = 0, channels = 0;
            const std::string& bytes = picture.data();
            // Reads the size from the file's header without decoding the pixels.
            if (!stbi_info_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()), static_cast<int>(bytes.size()), &w, &h,
                                       &channels))
                return std::nullopt;
            return std::make_pair(w, h);
        }
    }
    return std::nullopt;
}

std::string WebPictureCodec::encode_png(const Picture& pixels) {
    const Decoded source = decode(pixels);
    if (source.rgba.empty()) return {};
    std::string out;
    if (!stbi_write_png_to_func(append_bytes, &out, source.width, source.height, 4, source.rgba.data(), source.width * 4))
        return {};
    return out;
}

std::string WebPictureCodec::encode_jpeg(const Picture& pixels, int quality) {
    const Decoded source = decode(pixels);
    if (source.rgba.empty()) return {};
    std::string out;
    // JPEG has no alpha, so stb leaves the fourth channel out.
    if (!stbi_write_jpg_to_func(append_bytes, &out, source.width, source.height, 4, source.rgba.data(),
                                std::clamp(quality, 1, 100)))
        return {};
    return out;
}

std::string WebPictureCodec::write_temp_file(const std::string& name, const std::string& bytes) {
    if (!plain_file_name(name)) return {};
    // The results are not checked, as the folders usually exist already. If one could not be made,
    // opening the file below fails and the caller gets an empty path.
    mkdir("/tmp", 0700);
    mkdir(temp_dir, 0700);
    const std::string path = std::string(temp_dir) + "/" + name;
    // Written beside it and renamed, so a reader never sees half a file.
    const std::string partial = path + ".part";
    {
        // The inner block ends before the rename so that the stream is closed by then.
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        if (!out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()))) return {};
    }
    if (std::rename(partial.c_str(), path.c_str()) != 0) {
        std::remove(partial.c_str());
        return {};
    }
    return path;
}

PicturePtr WebPictureCodec::read_screen() {
    // Both sides are 0 until set_screen_size is called, and there is no picture to return before
    // that.
    if (screen_width_ <= 0 || screen_height_ <= 0) return nullptr;
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(screen_width_) * screen_height_ * 4);
    if (!valcor_js_read_canvas(rgba.data(), screen_width_, screen_height_)) return nullptr;
    return Picture::pixels(screen_width_, screen_height_, std::move(rgba));
}

}  // namespace valcor::web
