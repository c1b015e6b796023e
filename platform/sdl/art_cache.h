#pragma once
// Pictures rasterised in earlier runs, kept on disk by the picture's content, the size it was
// drawn at and the part drawn, so that a start shows its first screen without rasterising it
// again. A missing, short or foreign file is simply a miss; the folder is kept under a bound.
#include <SDL.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/sdl/sdl_handles.h"

namespace valcor::sdl {

class ArtCache {
public:
    struct Key {
        std::uint64_t content = 0;
        std::size_t content_bytes = 0;  // guards against two contents of one digest
        int width = 0, height = 0;
        SDL_Rect part{0, 0, 0, 0};  // all 0: the whole picture
    };

    // `dir` is made private to the user when first written; `max_bytes` bounds the files kept.
    explicit ArtCache(std::string dir, std::size_t max_bytes = default_max_bytes);
    // Stores what still waits.
    ~ArtCache();
    ArtCache(const ArtCache&) = delete;
    ArtCache& operator=(const ArtCache&) = delete;

    // The pixels stored under the key (RGBA32), or nullptr.
    SurfacePtr load(const Key& key) const;
    // Keeps the pixels; beyond the bound the files written longest ago go first.
    void store(const Key& key, SDL_Surface& pixels);
    // Kept until store_waiting(), so that writing files never holds up the frame that drew them
    // (the first frame above all).
    void store_later(const Key& key, SurfacePtr pixels);
    void store_waiting();

    static constexpr std::size_t default_max_bytes = 96u << 20;

private:
    std::string path_of(const Key& key) const;
    void make_room(std::size_t bytes);

    std::string dir_;
    std::size_t max_bytes_;
    std::size_t bytes_ = 0;  // on disk, as counted when first needed
    bool counted_ = false;
    bool usable_ = true;
    std::vector<std::pair<Key, SurfacePtr>> waiting_;
};

}  // namespace valcor::sdl
