#include "platform/sdl/fonts.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace valcor::sdl {

namespace {
constexpr std::size_t max_open_fonts = 48;

std::string font_file(bool bold) {
    const char* dir = std::getenv("VALCOR_FONT_DIR");
    const std::string base = dir && *dir ? dir : "/usr/share/fonts/truetype/dejavu";
    return base + (bold ? "/DejaVuSans-Bold.ttf" : "/DejaVuSans.ttf");
}
}  // namespace

Fonts::Fonts() {
    // TTF_Init counts its callers, so every Fonts may take and release its own reference.
    initialised_ = TTF_Init() == 0;
    if (!initialised_) SDL_Log("SDL_ttf: %s", TTF_GetError());
}

Fonts::~Fonts() {
    for (auto& [key, open] : open_) TTF_CloseFont(open.font);
    if (initialised_) TTF_Quit();
}

TTF_Font* Fonts::get(bool bold, int pixel_size) {
    if (!initialised_) return nullptr;
    pixel_size = std::clamp(pixel_size, 4, 512);
    const auto key = std::make_pair(bold, pixel_size);
    if (auto it = open_.find(key); it != open_.end()) {
        it->second.stamp = stamp_;
        return it->second.font;
    }
    // Sizes change while the window is resized; drop the lot rather than grow without end.
    if (open_.size() >= max_open_fonts) {
        for (auto& [old_key, open] : open_) TTF_CloseFont(open.font);
        open_.clear();
    }
    // At SDL_ttf's 72 dpi a point is a pixel.
    TTF_Font* font = TTF_OpenFont(font_file(bold).c_str(), pixel_size);
    if (!font) {
        SDL_Log("SDL_ttf: %s", TTF_GetError());
        return nullptr;
    }
    open_[key] = Open{font, stamp_};
    return font;
}

void Fonts::mark_used(bool bold, int pixel_size) {
    if (auto it = open_.find(std::make_pair(bold, std::clamp(pixel_size, 4, 512))); it != open_.end())
        it->second.stamp = stamp_;
}

void Fonts::close_used_before(std::uint64_t stamp) {
    for (auto it = open_.begin(); it != open_.end();) {
        if (it->second.stamp >= stamp) {
            ++it;
            continue;
        }
        TTF_CloseFont(it->second.font);
        it = open_.erase(it);
    }
}

}  // namespace valcor::sdl
