#include "platform/sdl/draw_context.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include "platform/sdl/image_ops.h"
#include "platform/sdl/pixel_loops.h"
#include "platform/sdl/window_renderer.h"

namespace valcor::sdl {

namespace {

// Budgets in screenfuls of pixels, with a floor for tiny targets. The sizes a moving picture
// passes through are not made (picture_texture), so what is kept is the scenes' pictures at rest,
// which rarely cover the screen twice; older sizes (after a resize) and other scenes' go first.
constexpr std::size_t picture_screens = 2, decoded_screens = 2, text_screens = 1;
constexpr std::size_t min_cache_bytes = 1u << 20;
// A picture this many times larger than what the target shows of it is rasterised in part.
constexpr long long crop_ratio = 2;
// Parts are cut on this grid (in pixels of the whole), so small moves reuse them.
constexpr int crop_grid = 64;
constexpr float pi = 3.14159265358979f;

SDL_Color sdl_colour(Color c, float alpha_scale = 1) {
    return SDL_Color{c.r, c.g, c.b, static_cast<Uint8>(std::clamp(c.a * alpha_scale, 0.0f, 255.0f))};
}

int corner_segments(float radius) { return std::clamp(static_cast<int>(std::sqrt(std::max(radius, 0.0f)) * 1.6f) + 1, 1, 20); }

// The outline of a rounded box grown by `offset` pixels (shrunk when negative): four arcs around
// the same centres, so rings at different offsets pair up vertex by vertex.
void add_outline(std::vector<SDL_Vertex>& out, const PixelBox& box, float radius, float offset, SDL_Color colour,
                 int segments) {
    const float cx[4] = {box.x + radius, box.x + box.w - radius, box.x + box.w - radius, box.x + radius};
    const float cy[4] = {box.y + radius, box.y + radius, box.y + box.h - radius, box.y + box.h - radius};
    const float r = std::max(0.0f, radius + offset);
    for (int corner = 0; corner < 4; ++corner) {
        const float start = pi * (1.0f + 0.5f * corner);
        for (int i = 0; i <= segments; ++i) {
            const float angle = start + 0.5f * pi * i / segments;
            out.push_back(SDL_Vertex{{cx[corner] + r * std::cos(angle), cy[corner] + r * std::sin(angle)}, colour, {0, 0}});
        }
    }
}

// Triangles joining two outlines of `count` vertices that start at `a` and `b`.
void add_band(std::vector<int>& indices, int a, int b, int count) {
    for (int i = 0; i < count; ++i) {
        const int j = (i + 1) % count;
        indices.insert(indices.end(), {a + i, a + j, b + i, a + j, b + j, b + i});
    }
}

// Pixels a box of geometry may touch: its rim reaches half a pixel out, and a pixel more for rounding.
SDL_Rect reach_of(const PixelBox& box, float out) {
    const int x0 = static_cast<int>(std::floor(box.x - out)) - 1, y0 = static_cast<int>(std::floor(box.y - out)) - 1;
    const int x1 = static_cast<int>(std::ceil(box.x + box.w + out)) + 1;
    const int y1 = static_cast<int>(std::ceil(box.y + box.h + out)) + 1;
    return SDL_Rect{x0, y0, x1 - x0, y1 - y0};
}

}  // namespace

DrawContext::DrawContext(SDL_Renderer* target)
    : renderer_(target), pictures_(min_cache_bytes), decoded_(min_cache_bytes, 64), texts_(min_cache_bytes, 1024) {
    SDL_GetRendererOutputSize(renderer_, &width_, &height_);
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    window_surface_ = draws_on_window_surface(renderer_);
    keeps_pixels_ = window_surface_;
}

DrawContext::DrawContext(SurfacePtr surface, SDL_Renderer* renderer) : DrawContext(renderer) {
    surface_ = std::move(surface);
    pixels_ = surface_.get();
    owned_ = renderer;
    keeps_pixels_ = true;
}

std::unique_ptr<DrawContext> DrawContext::offscreen(int width, int height) {
    SurfacePtr surface(SDL_CreateRGBSurfaceWithFormat(0, std::max(width, 1), std::max(height, 1), 32, SDL_PIXELFORMAT_ARGB8888));
    if (!surface) return nullptr;
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface.get());
    if (!renderer) return nullptr;
    return std::unique_ptr<DrawContext>(new DrawContext(std::move(surface), renderer));
}

DrawContext::~DrawContext() {
    // Textures belong to the renderer: free them before it goes.
    pictures_.clear();
    texts_.clear();
    background_.reset();
    canvas_.reset();
    if (owned_) SDL_DestroyRenderer(owned_);
}

void DrawContext::begin_frame(int raster_budget) {
    const int old_width = width_, old_height = height_;
    SDL_GetRendererOutputSize(renderer_, &width_, &height_);
    if (width_ != old_width || height_ != old_height) redraw_all_ = true;
    if (window_surface_) {
        // A resize or a change of display replaces the surface, which then holds nothing drawn.
        SDL_Surface* now = SDL_GetWindowSurface(SDL_RenderGetWindow(renderer_));
        if (now != pixels_) redraw_all_ = true;
        pixels_ = now;
        keeps_pixels_ = pixels_ != nullptr;
    }
    if (!surface_ && !window_surface_ && (!canvas_ || redraw_all_)) {
        canvas_.reset();
        if (SDL_RenderTargetSupported(renderer_))
            canvas_.reset(SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, width_, height_));
        if (canvas_) {
            SDL_SetTextureBlendMode(canvas_.get(), SDL_BLENDMODE_NONE);
            SDL_SetTextureScaleMode(canvas_.get(), SDL_ScaleModeNearest);
        }
        keeps_pixels_ = canvas_ != nullptr;
        redraw_all_ = true;
    }
    steps_.clear();
    ++frame_;
    const std::size_t screen = static_cast<std::size_t>(std::max(width_, 1)) * std::max(height_, 1) * 4;
    pictures_.set_stamp(frame_);
    decoded_.set_stamp(frame_);
    texts_.set_stamp(frame_);
    fonts_.set_stamp(frame_);
    pictures_.set_max_cost(std::max(min_cache_bytes, picture_screens * screen));
    decoded_.set_max_cost(std::max(min_cache_bytes, decoded_screens * screen));
    texts_.set_max_cost(std::max(min_cache_bytes, text_screens * screen));
    raster_budget_ = raster_budget;
    stood_in_ = false;
    wanted_before_.swap(wanted_now_);
    wanted_now_.clear();
    clips_.clear();
    SDL_RenderSetClipRect(renderer_, nullptr);
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
}

void DrawContext::begin_scene() {
    scene_start_ = frame_ + 1;
    release_pending_ = true;
}

void DrawContext::end_frame() {
    const SDL_Rect whole{0, 0, width_, height_};
    if (redraw_all_ || !keeps_pixels_) {
        redrawn_.assign(1, whole);
    } else {
        redrawn_ = changed_rects(last_steps_, steps_, whole);
    }
    redraw_all_ = false;
    long long changed = 0;
    for (const SDL_Rect& r : redrawn_) changed += static_cast<long long>(r.w) * r.h;
    // A window frame that changes over half the window is drawn whole straight into it, which
    // costs less than drawing that much into the canvas and copying all of the canvas; the canvas
    // is then drawn whole the next time only a little changes.
    bool into_canvas = canvas_ && 2 * changed <= static_cast<long long>(width_) * height_;
    if (canvas_ && !into_canvas) redrawn_.assign(1, whole);
    if (into_canvas && canvas_stale_) redrawn_.assign(1, whole);
    if (into_canvas && SDL_SetRenderTarget(renderer_, canvas_.get()) != 0) {
        // The canvas cannot be drawn into after all: draw the window whole from now on.
        canvas_.reset();
        keeps_pixels_ = false;
        into_canvas = false;
        redrawn_.assign(1, whole);
    }
    canvas_stale_ = !into_canvas;
    SDL_Rect set{0, 0, -1, -1};  // the clip last given to the renderer (none yet)
    for (const SDL_Rect& area : redrawn_) {
        for (const DrawStep& step : steps_) {
            SDL_Rect clip{};
            if (!SDL_HasIntersection(&step.bounds, &area) || !SDL_IntersectRect(&step.clip, &area, &clip)) continue;
            // Steps under one clip are drawn without a change of state between them.
            if (clip.x != set.x || clip.y != set.y || clip.w != set.w || clip.h != set.h) {
                SDL_RenderSetClipRect(renderer_, &clip);
                set = clip;
            }
            draw(step, clip);
        }
    }
    SDL_RenderSetClipRect(renderer_, nullptr);
    if (into_canvas) {
        SDL_SetRenderTarget(renderer_, nullptr);
        SDL_RenderCopy(renderer_, canvas_.get(), nullptr, nullptr);
    }
    if (surface_) {
        unread_.insert(unread_.end(), redrawn_.begin(), redrawn_.end());
        // Many frames drawn and not read: their bounding box is converted instead.
        if (unread_.size() > 64) {
            SDL_Rect all = unread_.front();
            for (const SDL_Rect& r : unread_) SDL_UnionRect(&all, &r, &all);
            unread_.assign(1, all);
        }
    }
    std::swap(steps_, last_steps_);

    if (!release_pending_ || stood_in_ || frame_ < scene_start_) return;
    release_pending_ = false;
    pictures_.erase_used_before(scene_start_);
    decoded_.erase_used_before(scene_start_);
    texts_.erase_used_before(scene_start_);
    fonts_.close_used_before(scene_start_);
#if defined(__GLIBC__)
    // Pixels freed in the heap's middle stay resident until the heap is trimmed.
    malloc_trim(0);
#endif
}

bool DrawContext::present() {
    if (!window_surface_) {
        SDL_RenderPresent(renderer_);
        return true;
    }
    SDL_RenderFlush(renderer_);
    // Nothing else was drawn since end_frame(): the rest of the window already shows this frame.
    return SDL_UpdateWindowSurfaceRects(SDL_RenderGetWindow(renderer_), redrawn_.data(),
                                        static_cast<int>(redrawn_.size())) == 0;
}

void DrawContext::add_step(DrawStep step, const SDL_Rect& reach) {
    step.clip = clip();
    if (!SDL_IntersectRect(&reach, &step.clip, &step.bounds)) return;
    steps_.push_back(step);
}

void DrawContext::draw(const DrawStep& step, const SDL_Rect& clip) {
    switch (step.kind) {
    case DrawStep::Kind::Background:
        if (step.texture && pixels_ && copy_into_pixels(step.texture, {0, 0, width_, height_}, clip, false)) break;
        if (step.texture) {
            SDL_RenderCopy(renderer_, step.texture, nullptr, nullptr);
        } else {
            SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
            SDL_SetRenderDrawColor(renderer_, step.colour.r, step.colour.g, step.colour.b, 255);
            SDL_RenderFillRect(renderer_, nullptr);
            SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
        }
        break;
    case DrawStep::Kind::Fill: draw_fill(step); break;
    case DrawStep::Kind::Ring: draw_ring(step); break;
    case DrawStep::Kind::Copy:
        if (pixels_ && !step.scaled && step.colour == Color{255, 255, 255, 255} &&
            copy_into_pixels(step.texture, step.dest, clip, true))
            break;
        SDL_SetTextureColorMod(step.texture, step.colour.r, step.colour.g, step.colour.b);
        SDL_SetTextureAlphaMod(step.texture, step.colour.a);
        SDL_RenderCopy(renderer_, step.texture, nullptr, &step.dest);
        break;
    }
}

void DrawContext::geometry(const std::vector<SDL_Vertex>& vertices, const std::vector<int>& indices) {
    if (vertices.empty() || indices.empty()) return;
    SDL_RenderGeometry(renderer_, nullptr, vertices.data(), static_cast<int>(vertices.size()), indices.data(),
                       static_cast<int>(indices.size()));
}

void DrawContext::rounded_fill(const PixelBox& box, float radius, Color colour) {
    if (box.w < 0.5f || box.h < 0.5f || colour.a == 0) return;
    DrawStep step;
    step.kind = DrawStep::Kind::Fill;
    step.box = box;
    step.radius = std::clamp(radius, 0.5f, std::min(box.w, box.h) / 2);
    step.colour = colour;
    add_step(step, reach_of(box, 0.5f));
}

void DrawContext::draw_fill(const DrawStep& step) {
    const PixelBox& box = step.box;
    const float radius = step.radius;
    const Color colour = step.colour;
    const int segments = corner_segments(radius);
    const int count = 4 * (segments + 1);
    vertices_.clear();
    indices_.clear();
    const SDL_Color solid = sdl_colour(colour);
    SDL_Color clear = solid;
    clear.a = 0;
    vertices_.push_back(SDL_Vertex{{box.x + box.w / 2, box.y + box.h / 2}, solid, {0, 0}});
    // Half a pixel in and out of the edge, fading to nothing: a cheap anti-aliased rim.
    add_outline(vertices_, box, radius, -0.5f, solid, segments);
    add_outline(vertices_, box, radius, 0.5f, clear, segments);
    for (int i = 0; i < count; ++i) indices_.insert(indices_.end(), {0, 1 + i, 1 + (i + 1) % count});
    add_band(indices_, 1, 1 + count, count);
    geometry(vertices_, indices_);
}

void DrawContext::rounded_ring(const PixelBox& box, float radius, float gap, float thickness, Color colour) {
    if (colour.a == 0 || thickness <= 0) return;
    DrawStep step;
    step.kind = DrawStep::Kind::Ring;
    step.box = box;
    step.radius = std::clamp(radius, 0.0f, std::min(box.w, box.h) / 2);
    step.gap = gap;
    step.thickness = thickness;
    step.colour = colour;
    add_step(step, reach_of(box, gap + std::max(thickness, 1.0f) + 0.5f));
}

void DrawContext::draw_ring(const DrawStep& step) {
    const PixelBox& box = step.box;
    const float radius = step.radius, gap = step.gap, thickness = step.thickness;
    const Color colour = step.colour;
    const int segments = corner_segments(radius + gap + thickness);
    const int count = 4 * (segments + 1);
    vertices_.clear();
    indices_.clear();
    const SDL_Color solid = sdl_colour(colour);
    SDL_Color clear = solid;
    clear.a = 0;
    const float inner = gap, outer = gap + std::max(thickness, 1.0f);
    add_outline(vertices_, box, radius, inner - 0.5f, clear, segments);
    add_outline(vertices_, box, radius, inner + 0.5f, solid, segments);
    add_outline(vertices_, box, radius, outer - 0.5f, solid, segments);
    add_outline(vertices_, box, radius, outer + 0.5f, clear, segments);
    for (int band = 0; band < 3; ++band) add_band(indices_, band * count, (band + 1) * count, count);
    geometry(vertices_, indices_);
}

void DrawContext::background(Color base, float vignette) {
    const auto key = std::make_tuple(width_, height_, base, vignette);
    if (!background_ || key != background_key_) {
        background_.reset();
        // Made afresh, which costs less than reading it back from disk. On a surface of ours it is
        // made straight in the surface's own byte order, readable, so that drawing it is a plain copy.
        const Uint32 target = pixels_ ? pixels_->format->format : static_cast<Uint32>(SDL_PIXELFORMAT_UNKNOWN);
        const bool ours = SDL_BYTEORDER == SDL_LIL_ENDIAN && (target == SDL_PIXELFORMAT_ARGB8888 || target == SDL_PIXELFORMAT_RGB888);
        if (ours) {
            background_.reset(SDL_CreateTexture(renderer_, target, SDL_TEXTUREACCESS_STREAMING, width_, height_));
            void* pixels = nullptr;
            int pitch = 0;
            if (background_ && SDL_LockTexture(background_.get(), nullptr, &pixels, &pitch) == 0) {
                // Blue, green, red in memory: each channel is worked out on its own, so the bytes are
                // the same as those of the RGBA felt, reordered.
                felt_rgba(static_cast<std::uint8_t*>(pixels), pitch, width_, height_, base.b, base.g, base.r, vignette);
                SDL_UnlockTexture(background_.get());
            } else {
                background_.reset();
            }
        } else {
            std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width_) * height_ * 4);
            felt_rgba(rgba.data(), width_ * 4, width_, height_, base.r, base.g, base.b, vignette);
            background_.reset(SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, width_, height_));
            if (background_ && SDL_UpdateTexture(background_.get(), nullptr, rgba.data(), width_ * 4) != 0) background_.reset();
        }
        if (!background_) return plain_background(base);
        SDL_SetTextureBlendMode(background_.get(), SDL_BLENDMODE_NONE);
        background_key_ = key;
        background_serial_ = next_serial_++;
    }
    DrawStep step;
    step.kind = DrawStep::Kind::Background;
    step.texture = background_.get();
    step.texture_serial = background_serial_;
    add_step(step, SDL_Rect{0, 0, width_, height_});
}

void DrawContext::plain_background(Color base) {
    DrawStep step;
    step.kind = DrawStep::Kind::Background;
    step.colour = base;
    add_step(step, SDL_Rect{0, 0, width_, height_});
}

bool DrawContext::copy_into_pixels(SDL_Texture* texture, const SDL_Rect& dest, const SDL_Rect& clip, bool blend) {
    Uint32 format = 0;
    int access = 0, w = 0, h = 0;
    SDL_QueryTexture(texture, &format, &access, &w, &h);
    // A window's surface is often XRGB: its fourth byte is not shown, so the same loops serve.
    const Uint32 target = pixels_->format->format;
    const Uint32 wanted = blend ? static_cast<Uint32>(SDL_PIXELFORMAT_RGBA32) : target;
    if (format != wanted || access != SDL_TEXTUREACCESS_STREAMING || w != dest.w || h != dest.h ||
        (target != SDL_PIXELFORMAT_ARGB8888 && target != SDL_PIXELFORMAT_RGB888) || SDL_BYTEORDER != SDL_LIL_ENDIAN)
        return false;
    SDL_Rect area{};
    if (!SDL_IntersectRect(&dest, &clip, &area)) return true;
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture, nullptr, &pixels, &pitch) != 0) return false;
    // What SDL still has queued lands first.
    SDL_RenderFlush(renderer_);
    const auto* from = static_cast<const std::uint8_t*>(pixels) + (area.y - dest.y) * pitch + (area.x - dest.x) * 4;
    auto* to = static_cast<std::uint8_t*>(pixels_->pixels) + area.y * pixels_->pitch + area.x * 4;
    if (blend) {
        blend_rgba_over_argb(from, pitch, to, pixels_->pitch, area.w, area.h);
    } else {
        for (int y = 0; y < area.h; ++y)
            std::memcpy(to + static_cast<std::ptrdiff_t>(y) * pixels_->pitch, from + static_cast<std::ptrdiff_t>(y) * pitch,
                        static_cast<std::size_t>(area.w) * 4);
    }
    SDL_UnlockTexture(texture);
    return true;
}

SDL_Texture* DrawContext::upload(SDL_Surface& surface) {
    SDL_Texture* texture = nullptr;
    if (pixels_ && surface.format->format == SDL_PIXELFORMAT_RGBA32) {
        // On a surface of ours, a picture's pixels stay readable, so that plain copies are blended by our own loop.
        texture = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING, surface.w, surface.h);
        if (texture && SDL_UpdateTexture(texture, nullptr, surface.pixels, surface.pitch) != 0) {
            SDL_DestroyTexture(texture);
            texture = nullptr;
        }
    }
    if (!texture) texture = SDL_CreateTextureFromSurface(renderer_, &surface);
    if (!texture) return nullptr;
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);
    return texture;
}

const DrawContext::CachedPicture* DrawContext::picture_texture(const Picture& picture, int width, int height,
                                                              const SDL_Rect& part, bool& exact) {
    exact = true;
    // Raw pixels are uploaded once as they are and scaled by the renderer.
    if (picture.kind() == Picture::Kind::Pixels) width = height = 0;
    const PictureKey key{picture.content_key(), width, height, part.x, part.y, part.w, part.h};
    if (const CachedPicture* hit = pictures_.find(key)) return hit;

    // In a window, a size the picture was not wanted at in the frame before is a size it passes
    // through (a card flying and growing): a size already made stands in, scaled, until the
    // picture settles. The same holds for any new size once the frame's budget is spent.
    const bool passing = raster_budget_ >= 0 && !wanted_before_.contains(key);
    if (width > 0 && part.w == 0 && (raster_budget_ == 0 || passing)) {
        if (const CachedPicture* stand_in = made_size_near(picture.content_key(), width)) {
            wanted_now_.insert(key);
            exact = false;
            stood_in_ = true;
            return stand_in;
        }
    }
    if (width > 0 && raster_budget_ > 0) --raster_budget_;

    SurfacePtr made;
    std::optional<ArtCache::Key> to_store;
    if (picture.kind() == Picture::Kind::Pixels) {
        made = from_pixels(picture);
    } else if (picture.kind() == Picture::Kind::Svg) {
        const ArtCache::Key stored{picture.content_key(), picture.data().size(), width, height, part};
        made = art_ ? art_->load(stored) : nullptr;
        if (!made) {
            made = part.w > 0 ? rasterize_svg_part(picture.data(), width, height, part)
                              : rasterize_svg(picture.data(), width, height);
            if (made && art_) to_store = stored;
        }
    } else {
        SurfacePtr* source = decoded_.find(picture.content_key());
        if (!source) {
            SurfacePtr decoded = decode(picture);
            if (!decoded) return nullptr;
            const std::size_t bytes = static_cast<std::size_t>(decoded->w) * decoded->h * 4;
            source = &decoded_.put(picture.content_key(), std::move(decoded), bytes);
        }
        made = ((*source)->w == width && (*source)->h == height) ? SurfacePtr(SDL_DuplicateSurface(source->get()))
                                                                 : resize(**source, width, height);
    }
    if (!made) return nullptr;
    TexturePtr texture(upload(*made));
    const std::size_t bytes = static_cast<std::size_t>(made->w) * made->h * 4;
    if (to_store) art_->store_later(*to_store, std::move(made));
    if (!texture) return nullptr;
    return &pictures_.put(key, CachedPicture{std::move(texture), next_serial_++}, bytes);
}

const DrawContext::CachedPicture* DrawContext::made_size_near(std::uint64_t content, int width) {
    // The smallest size at least as wide, so that it is shrunk rather than blurred; else the widest.
    const CachedPicture* best = nullptr;
    int best_width = 0;
    pictures_.for_each([&](const PictureKey& other, const CachedPicture& cached) {
        const int other_width = std::get<1>(other);
        if (std::get<0>(other) != content || std::get<5>(other) != 0) return;
        const bool better = !best || (other_width >= width ? best_width < width || other_width < best_width
                                                           : best_width < width && other_width > best_width);
        if (better) best = &cached, best_width = other_width;
    });
    return best;
}

void DrawContext::picture(const Picture& picture, const PixelBox& box, Color tint) {
    if (tint.a == 0) return;
    // Whole pixels, so a picture rasterised at its drawn size maps one to one.
    const int x = static_cast<int>(std::lround(box.x)), y = static_cast<int>(std::lround(box.y));
    const int w = static_cast<int>(std::lround(box.x + box.w)) - x, h = static_cast<int>(std::lround(box.y + box.h)) - y;
    if (w <= 0 || h <= 0) return;
    SDL_Rect dest{x, y, w, h};
    SDL_Rect part{0, 0, 0, 0};
    if (picture.kind() == Picture::Kind::Svg) {
        // Far larger than the target (a vignette spread past every edge): only what shows.
        const SDL_Rect target{0, 0, width_, height_};
        SDL_Rect shown{};
        if (!SDL_IntersectRect(&dest, &target, &shown)) return;
        if (static_cast<long long>(w) * h > crop_ratio * shown.w * shown.h) {
            const int x0 = (shown.x - x) / crop_grid * crop_grid, y0 = (shown.y - y) / crop_grid * crop_grid;
            const int x1 = std::min(w, (shown.x + shown.w - x + crop_grid - 1) / crop_grid * crop_grid);
            const int y1 = std::min(h, (shown.y + shown.h - y + crop_grid - 1) / crop_grid * crop_grid);
            part = SDL_Rect{x0, y0, x1 - x0, y1 - y0};
            dest = SDL_Rect{x + x0, y + y0, part.w, part.h};
        }
    }
    bool exact = true;
    const CachedPicture* cached = picture_texture(picture, w, h, part, exact);
    if (!cached) return;
    DrawStep step;
    step.kind = DrawStep::Kind::Copy;
    step.texture = cached->texture.get();
    step.texture_serial = cached->serial;
    step.colour = tint;
    step.dest = dest;
    int texture_w = 0, texture_h = 0;
    SDL_QueryTexture(step.texture, nullptr, nullptr, &texture_w, &texture_h);
    step.scaled = texture_w != dest.w || texture_h != dest.h;
    add_step(step, dest);
}

TextImage DrawContext::text(const std::string& text, bool bold, int pixel_size, Align align, int wrap_width) {
    if (text.empty() || pixel_size <= 0) return {};
    const TextKey key{text, bold, pixel_size, static_cast<int>(align), wrap_width};
    if (CachedText* hit = texts_.find(key)) {
        fonts_.mark_used(bold, pixel_size);
        return {hit->texture.get(), hit->width, hit->height, hit->serial};
    }
    TTF_Font* font = fonts_.get(bold, pixel_size);
    if (!font) return {};
    TTF_SetFontWrappedAlign(font, align == Align::Left    ? TTF_WRAPPED_ALIGN_LEFT
                                  : align == Align::Right ? TTF_WRAPPED_ALIGN_RIGHT
                                                          : TTF_WRAPPED_ALIGN_CENTER);
    // A wrap width of 0 breaks lines at '\n' only.
    SurfacePtr surface(TTF_RenderUTF8_Blended_Wrapped(font, text.c_str(), SDL_Color{255, 255, 255, 255},
                                                      static_cast<Uint32>(std::max(wrap_width, 0))));
    if (!surface) return {};
    TexturePtr texture(upload(*surface));
    if (!texture) return {};
    const int w = surface->w, h = surface->h;
    CachedText& cached =
        texts_.put(key, CachedText{std::move(texture), w, h, next_serial_++}, static_cast<std::size_t>(w) * h * 4);
    return {cached.texture.get(), cached.width, cached.height, cached.serial};
}

void DrawContext::blit(const TextImage& image, int x, int y, Color colour) {
    if (!image.texture || colour.a == 0) return;
    DrawStep step;
    step.kind = DrawStep::Kind::Copy;
    step.texture = image.texture;
    step.texture_serial = image.serial;
    step.colour = colour;
    step.dest = SDL_Rect{x, y, image.width, image.height};
    add_step(step, step.dest);
}

SDL_Rect DrawContext::clip() const { return clips_.empty() ? SDL_Rect{0, 0, width_, height_} : clips_.back(); }

void DrawContext::push_clip(const PixelBox& box) {
    const int x0 = static_cast<int>(std::floor(box.x)), y0 = static_cast<int>(std::floor(box.y));
    const int x1 = static_cast<int>(std::ceil(box.x + box.w)), y1 = static_cast<int>(std::ceil(box.y + box.h));
    const SDL_Rect wanted{x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
    const SDL_Rect outer = clip();
    SDL_Rect inside{0, 0, 0, 0};
    if (!SDL_IntersectRect(&wanted, &outer, &inside)) inside = SDL_Rect{outer.x, outer.y, 0, 0};
    clips_.push_back(inside);
}

void DrawContext::pop_clip() {
    if (!clips_.empty()) clips_.pop_back();
}

PicturePtr DrawContext::read_pixels() {
    if (width_ <= 0 || height_ <= 0) return nullptr;
    const std::size_t bytes = static_cast<std::size_t>(width_) * height_ * 4;
    if (surface_) {
        SDL_RenderFlush(renderer_);
        // Whoever holds the last frame keeps it as it was; otherwise its pixels are reused.
        std::vector<std::uint8_t> rgba = Picture::release_pixels(std::move(last_read_));
        if (rgba.size() != bytes) {
            rgba.assign(bytes, 0);
            unread_.assign(1, SDL_Rect{0, 0, width_, height_});
        }
        for (const SDL_Rect& r : unread_) {
            const auto* from = static_cast<const std::uint8_t*>(surface_->pixels) + r.y * surface_->pitch + r.x * 4;
            std::uint8_t* to = rgba.data() + (static_cast<std::size_t>(r.y) * width_ + r.x) * 4;
            if (surface_->format->format == SDL_PIXELFORMAT_ARGB8888 && SDL_BYTEORDER == SDL_LIL_ENDIAN) {
                swap_red_and_blue(from, surface_->pitch, to, width_ * 4, r.w, r.h);
            } else if (SDL_ConvertPixels(r.w, r.h, surface_->format->format, from, surface_->pitch, SDL_PIXELFORMAT_RGBA32,
                                         to, width_ * 4) != 0) {
                return nullptr;
            }
        }
        unread_.clear();
        last_read_ = Picture::pixels(width_, height_, std::move(rgba));
        return last_read_;
    }
    std::vector<std::uint8_t> rgba(bytes);
    if (SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGBA32, rgba.data(), width_ * 4) != 0) {
        return nullptr;
    }
    return Picture::pixels(width_, height_, std::move(rgba));
}

}  // namespace valcor::sdl
