#pragma once
// One drawing target (a window's renderer, or an offscreen software renderer on a surface) with
// the textures made for it: pictures at the pixel sizes drawn, and text blocks.
//
// A frame's drawing calls are kept as steps and drawn at end_frame(). A target that keeps its
// pixels between frames (the offscreen surface; a window's surface under the software renderer;
// a window drawn into a texture of its own) then redraws only the rectangles where the steps
// differ from the last frame's, which gives the same pixels as drawing everything again.
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "platform/node.h"
#include "platform/sdl/art_cache.h"
#include "platform/sdl/draw_steps.h"
#include "platform/sdl/fonts.h"
#include "platform/sdl/lru_cache.h"
#include "platform/sdl/sdl_handles.h"

namespace valcor::sdl {

struct TextImage {
    SDL_Texture* texture = nullptr;
    int width = 0, height = 0;
    std::uint64_t serial = 0;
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
    // scenes before it used (pictures, texts, fonts at their sizes) is let go, and the freed heap
    // is handed back to the system.
    void begin_scene();
    // Draws the frame's steps: all of them, or on a target that kept the last frame, only where
    // they differ from it.
    void end_frame();
    // The next frame draws everything again (what the target holds is no longer the last frame).
    void redraw_all() { redraw_all_ = true; }
    // Where the last end_frame() drew (the whole target when it drew everything).
    const std::vector<SDL_Rect>& redrawn() const { return redrawn_; }
    // Shows a window target's frame; on a window's surface only what the last end_frame() redrew.
    // False when the window could not show it.
    bool present();
    // SVG pictures are looked up there before they are rasterised, and kept there after.
    void set_art_cache(ArtCache* cache) { art_ = cache; }
    // Bytes held by the picture, decoded-image and text caches.
    std::size_t cached_bytes() const { return pictures_.cost() + decoded_.cost() + texts_.cost(); }
    // Fonts open, one per weight and pixel size.
    std::size_t open_fonts() const { return fonts_.open_count(); }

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

    // What the target holds now, as RGBA pixels. Offscreen, only what changed since the last
    // read is converted, into the last frame's pixels when no one holds that frame any more.
    PicturePtr read_pixels();

private:
    struct CachedPicture {
        TexturePtr texture;
        std::uint64_t serial = 0;
    };
    DrawContext(SurfacePtr surface, SDL_Renderer* renderer);
    // The picture at width x height, or only `part` of it when part.w > 0.
    const CachedPicture* picture_texture(const Picture& picture, int width, int height, const SDL_Rect& part,
                                         bool& exact);
    SDL_Texture* upload(SDL_Surface& surface);
    // A size of the picture already made (whole, not a part) to stand in at `width`, or nullptr.
    const CachedPicture* made_size_near(std::uint64_t content, int width);
    // Keeps a step whose pixels lie within `reach` (clipped by the current clip), unless it shows nothing.
    void add_step(DrawStep step, const SDL_Rect& reach);
    void plain_background(Color base);
    void draw(const DrawStep& step, const SDL_Rect& clip);
    // A plain copy of a texture at its own size straight into pixels_ (blended, or opaque); false
    // when the texture or target is not of the formats this knows.
    bool copy_into_pixels(SDL_Texture* texture, const SDL_Rect& dest, const SDL_Rect& clip, bool blend);
    void draw_fill(const DrawStep& step);
    void draw_ring(const DrawStep& step);
    void geometry(const std::vector<SDL_Vertex>& vertices, const std::vector<int>& indices);

    SurfacePtr surface_;           // offscreen only
    // The surface the renderer draws into, when our own loops may write there too: the offscreen
    // surface, or the window's under the software renderer (taken anew each frame).
    SDL_Surface* pixels_ = nullptr;
    bool window_surface_ = false;
    SDL_Renderer* owned_ = nullptr;  // offscreen only
    SDL_Renderer* renderer_ = nullptr;
    int width_ = 0, height_ = 0;
    Fonts fonts_;

    // Content, size, and the part rasterised (all 0: the whole).
    using PictureKey = std::tuple<std::uint64_t, int, int, int, int, int, int>;
    LruCache<PictureKey, CachedPicture> pictures_;
    LruCache<std::uint64_t, SurfacePtr> decoded_;
    using TextKey = std::tuple<std::string, bool, int, int, int>;
    struct CachedText {
        TexturePtr texture;
        int width = 0, height = 0;
        std::uint64_t serial = 0;
    };
    LruCache<TextKey, CachedText> texts_;
    // A window's frame is drawn here and copied to the window, whose back buffer is undefined
    // after every present; null offscreen, or where the renderer cannot draw into textures.
    TexturePtr canvas_;
    bool canvas_stale_ = true;  // the last frame went straight to the window
    TexturePtr background_;
    std::uint64_t background_serial_ = 0;
    std::uint64_t next_serial_ = 1;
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
    std::vector<DrawStep> steps_, last_steps_;
    bool keeps_pixels_ = false;
    bool redraw_all_ = true;
    std::vector<SDL_Rect> redrawn_;
    // Offscreen: the frame read last, and where the surface changed since.
    PicturePtr last_read_;
    std::vector<SDL_Rect> unread_;
    std::vector<SDL_Vertex> vertices_;
    std::vector<int> indices_;
};

}  // namespace valcor::sdl
