#pragma once
// DejaVu Sans and Sans Bold opened at the pixel sizes asked for, kept for reuse while used.
#include <SDL_ttf.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>

namespace valcor::sdl {

class Fonts {
public:
    Fonts();
    ~Fonts();
    Fonts(const Fonts&) = delete;
    Fonts& operator=(const Fonts&) = delete;

    // Uses from now on carry this stamp (a frame number, say); stamps only grow.
    void set_stamp(std::uint64_t stamp) { stamp_ = stamp; }
    // nullptr when the font files are missing.
    TTF_Font* get(bool bold, int pixel_size);
    // Marks the font at that size as used, when it is open: text drawn from it is still shown.
    void mark_used(bool bold, int pixel_size);
    // Closes every font last used before `stamp`. Each size holds its own face, shaping tables
    // and glyph bitmaps, a few hundred KiB, so the sizes of scenes no longer shown are let go.
    void close_used_before(std::uint64_t stamp);
    std::size_t open_count() const { return open_.size(); }

private:
    struct Open {
        TTF_Font* font;
        std::uint64_t stamp;
    };
    std::map<std::pair<bool, int>, Open> open_;
    std::uint64_t stamp_ = 0;
    bool initialised_ = false;
};

}  // namespace valcor::sdl
