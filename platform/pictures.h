#pragma once
#include <optional>
#include <string>

#include "platform/picture.h"

namespace valcor {

// Decoding, scaling and encoding of pictures, and files in the app's temporary folder.
class PictureCodec {
public:
    virtual ~PictureCodec() = default;
    // The picture drawn scaled into width x height, as RGBA pixels (nullptr when undecodable).
    virtual PicturePtr render(const Picture& picture, int width, int height) = 0;
    // Natural size of a decoded picture (SVG: its declared size); nullopt when undecodable.
    virtual std::optional<std::pair<int, int>> natural_size(const Picture& picture) = 0;
    virtual std::string encode_png(const Picture& pixels) = 0;
    virtual std::string encode_jpeg(const Picture& pixels, int quality) = 0;
    // Writes bytes to a file in the temporary folder; returns its full path, or "" on failure.
    virtual std::string write_temp_file(const std::string& name, const std::string& bytes) = 0;
    // The screen after the frame that is being drawn, as RGBA pixels (nullptr before any frame).
    virtual PicturePtr read_screen() = 0;
};

}  // namespace valcor
