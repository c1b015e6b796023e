#pragma once
// Pictures in the browser build: PNG and JPEG decoded and encoded by the stb headers, SVG sized
// from its own attributes (the canvas draws SVG itself), temporary files in the page's memory
// file system, and the screen read back from the canvas.
#include <functional>

#include "platform/pictures.h"

namespace valcor::web {

class WebPictureCodec final : public PictureCodec {
public:
    PicturePtr render(const Picture& picture, int width, int height) override;
    std::optional<std::pair<int, int>> natural_size(const Picture& picture) override;
    std::string encode_png(const Picture& pixels) override;
    std::string encode_jpeg(const Picture& pixels, int quality) override;
    std::string write_temp_file(const std::string& name, const std::string& bytes) override;
    PicturePtr read_screen() override;

    // The size of the canvas whose pixels read_screen returns.
    void set_screen_size(int width, int height) {
        screen_width_ = width;
        screen_height_ = height;
    }

private:
    int screen_width_ = 0, screen_height_ = 0;
};

}  // namespace valcor::web
