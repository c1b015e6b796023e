#pragma once
// DejaVu Sans and Sans Bold opened at the pixel sizes asked for, kept for reuse.
#include <SDL_ttf.h>

#include <map>
#include <utility>

namespace valcor::sdl {

class Fonts {
public:
    Fonts();
    ~Fonts();
    Fonts(const Fonts&) = delete;
    Fonts& operator=(const Fonts&) = delete;

    // nullptr when the font files are missing.
    TTF_Font* get(bool bold, int pixel_size);

private:
    std::map<std::pair<bool, int>, TTF_Font*> open_;
    bool initialised_ = false;
};

}  // namespace valcor::sdl
