#pragma once
// One drawing target (a window's renderer, or an offscreen software renderer on a surface) with
// the textures made for it: pictures at the pixel sizes drawn, and text blocks.
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "platform/node.h"
#include "platform/sdl/art_cache.h"
#include "platform/sdl/fonts.h"
#include "platform/sdl/lru_cache.h"
#include "platform/sdl/sdl_handles.h"

namespace valcor::sdl {

// A box in pixels: top left corner, y down.
struct PixelBox {
    float x = 0, y = 0, w = 0, h = 0;
};

struct TextImage {
    SDL_Texture* texture = nullptr;
    int width = 0, height = 0;
};

class DrawContext {
public:
    // Draws into a renderer that the caller owns.
    explicit DrawContext(SDL_Renderer* target);
    // An offscreen target of its own: a software renderer on an RGBA surface.
    static std::unique_ptr<DrawContext> offscreen(int width, int height);
    ~DrawContext();
    DrawContext(const DrawContext&) = delete;
    DrawContext& operator=(const DrawContext&) = delete;

    SDL_Renderer* renderer() const { return renderer_; }
    int width() const { return width_; }
    int height() const { return height_; }

    // Starts a frame. `raster_budget` bounds how many pictures may be rasterised at a new size in
    // this frame (negative: no bound, and every picture exact, as offscreen). With a bound, a
    // picture at a size it was not drawn at in the frame before is drawn from a size already made,
    // scaled, and rasterised at its own size only once it is drawn at that size twice running
    // (it has stopped growing or shrinking); beyond the budget, a made size stands in too.
    // The caches' budgets follow the target's size; what the frame uses is never evicted for it.
    void begin_frame(int raster_budget);
    bool stood_in() const { return stood_in_; }
    // A new scene: once it has drawn a frame with every picture at its size, what only the
    // scenes before it used is let go, and the freed heap is handed back to the system.
    void begin_scene();
    void end_frame();
    // SVG pictures are looked up there before they are rasterised, and kept there after.
    void set_art_cache(ArtCache* cache) { art_ = cache; }
    // Bytes held by the picture, decoded-image and text caches.
    std::size_t cached_bytes() const { return pictures_.cost() + decoded_.cost() + texts_.cost(); }

    void clear(Color colour);
    void rounded_fill(const PixelBox& box, float radius, Color colour);
    // A frame around the box: `gap` pixels out from its edge, `thickness` pixels wide.
    void rounded_ring(const PixelBox& box, float radius, float gap, float thickness, Color colour);
    // Fills the target with `base`, darkening softly toward the edges (made once per size and colour).
    void background(Color base, float vignette);
    void picture(const Picture& picture, const PixelBox& box, Color tint);
    // A white text block (colour it at draw time); empty when there is nothing to show.
    TextImage text(const std::string& text, bool bold, int pixel_size, Align align, int wrap_width);
    void blit(const TextImage& image, int x, int y, Color colour);

    void push_clip(const PixelBox& box);
    void pop_clip();
    // The current clip (the whole target when none).
    SDL_Rect clip() const;

    // What the target holds now, as RGBA pixels.
    PicturePtr read_pixels();

private:
    DrawContext(SurfacePtr surface, SDL_Renderer* renderer);
    // The picture at width x height, or only `part` of it when part.w > 0.
    SDL_Texture* picture_texture(const Picture& picture, int width, int height, const SDL_Rect& part, bool& exact);
    SDL_Texture* upload(SDL_Surface& surface);
    // A size of the picture already made (whole, not a part) to stand in at `width`, or nullptr.
    SDL_Texture* made_size_near(std::uint64_t content, int width);
    void geometry(const std::vector<SDL_Vertex>& vertices, const std::vector<int>& indices);

    SurfacePtr surface_;           // offscreen only
    SDL_Renderer* owned_ = nullptr;  // offscreen only
    SDL_Renderer* renderer_ = nullptr;
    int width_ = 0, height_ = 0;
    Fonts fonts_;

    // Content, size, and the part rasterised (all 0: the whole).
    using PictureKey = std::tuple<std::uint64_t, int, int, int, int, int, int>;
    LruCache<PictureKey, TexturePtr> pictures_;
    LruCache<std::uint64_t, SurfacePtr> decoded_;
    using TextKey = std::tuple<std::string, bool, int, int, int>;
    struct CachedText {
        TexturePtr texture;
        int width = 0, height = 0;
    };
    LruCache<TextKey, CachedText> texts_;
    TexturePtr background_;
    std::tuple<int, int, Color, float> background_key_{};

    ArtCache* art_ = nullptr;
    int raster_budget_ = -1;
    // Sizes stood in for in the frame before and in this one.
    std::set<PictureKey> wanted_before_, wanted_now_;
    bool stood_in_ = false;
    std::uint64_t frame_ = 0;
    std::uint64_t scene_start_ = 0;
    bool release_pending_ = false;
    std::vector<SDL_Rect> clips_;
    std::vector<SDL_Vertex> vertices_;
    std::vector<int> indices_;
};

}  // namespace valcor::sdl
