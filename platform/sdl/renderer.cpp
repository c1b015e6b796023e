/*
 * Paints a tree of nodes through a DrawContext, either into a window or into an offscreen frame,
 * with one painter and one art cache serving both. The painter goes parent first, so children land
 * on top of it. For the window, a hash of the tree is compared with that of the last drawn frame
 * and an unchanged tree is skipped, so a field the painter starts to read must be added to the
 * digest as well. Offscreen frames are drawn on every call.
 */
#include <algorithm>
#include <cmath>
#include <type_traits>

#include "platform/sdl/draw_context.h"
#include "platform/sdl/sdl_app.h"
#include "platform/renderer_looks.h"
#include "platform/widgets.h"

namespace valcor::sdl {

namespace {

using namespace looks;

// Pictures a window frame may rasterise at a new size; more wait for the next frame, so that a
// zoom of the whole table never stalls one frame for long.
constexpr int window_raster_budget = 12;

// Takes dx off both the left and the right, dy off the top and the bottom: a box 100 wide inset by
// 10 ends up 80 wide. Nothing stops the size going negative in a very small box.
PixelBox inset(const PixelBox& box, float dx, float dy) { return {box.x + dx, box.y + dy, box.w - 2 * dx, box.h - 2 * dy}; }

// The comparisons are strict, so boxes that merely touch do not overlap: with a clip from 0 to
// 100, a box starting at x = 100 is out.
bool overlaps(const PixelBox& box, const SDL_Rect& clip) {
    return box.x < clip.x + clip.w && box.x + box.w > clip.x && box.y < clip.y + clip.h && box.y + box.h > clip.y;
}

// Draws one tree into one context.
class TreePainter {
public:
    TreePainter(DrawContext& context, const Screen& screen, const Node* focused)
        : ctx_(context), focused_(focused), units_(screen.units_scale()), half_w_(context.width() / 2.0f),
          half_h_(context.height() / 2.0f) {}

    // An invisible root still gets its background. The root's fill is used up there, which is why
    // its parts are drawn without it.
    void paint(const Node& root) {
        ctx_.background(root.fill.value_or(theme::felt), vignette_strength);
        if (!root.visible) return;
        parts(root, false);
        children(root);
    }

private:
    PixelBox box_of(const Node& node) const {
        return pixel_box_of(node, units_, half_w_, half_h_);
    }

    void children(const Node& node) {
        for (const Node* child : node.draw_order()) visit(*child);
    }

    void visit(const Node& node) {
        if (!node.visible) return;
        // Drawn over the whole target before the node's own parts, so what was painted earlier is
        // dimmed and the modal node is not.
        if (node.modal) ctx_.rounded_fill({0, 0, half_w_ * 2, half_h_ * 2}, 0, modal_shade);
        parts(node, true);
        if (node.scroll) {
            // Only the children are clipped to the box; the node's own parts were drawn before.
            // The pop must run even when an empty clip skips the children.
            ctx_.push_clip(box_of(node));
            if (ctx_.clip().w > 0 && ctx_.clip().h > 0) children(node);
            ctx_.pop_clip();
        } else {
            children(node);
        }
    }

    // The order of the steps is the stacking order: fill, picture, press or hover shade, outline,
    // control, and text last.
    void parts(const Node& node, bool with_fill) {
        const PixelBox box = box_of(node);
        const SDL_Rect clip = ctx_.clip();
        // Text may spill out of its box; everything else stays inside, so only that is culled.
        if (!overlaps(box, clip) && !node.text && !node.outline) return;
        const float scale = node.world_scale() * units_;
        // The tint's alpha fades the node's other parts, while the picture takes the whole tint:
        // an alpha of 51 draws them at 0.2 of their own alpha.
        const float opacity = node.tint.a / 255.0f;
        if (with_fill && node.fill) ctx_.rounded_fill(box, node.corner_radius * scale, with_alpha(*node.fill, opacity));
        if (node.picture) ctx_.picture(*node.picture, box, node.tint);
        if (node.pressed || node.hovered) {
            // Held down it darkens, under a mouse it brightens, in the object's own shape.
            const float corner = std::max(node.corner_radius * scale, 0.05f * std::min(box.w, box.h));
            ctx_.rounded_fill(box, corner, with_alpha(node.pressed ? pressed_shade : hover_light, opacity));
        }
        if (node.outline) {
            const float corner = std::max(node.corner_radius * scale, 0.05f * std::min(box.w, box.h));
            ctx_.rounded_ring(box, corner, 1.5f * units_, std::max(2.0f, 3.0f * units_), with_alpha(node.outline_color, opacity));
        }
        if (node.toggle) toggle(*node.toggle, box, opacity);
        if (node.slider) slider(*node.slider, box, opacity);
        // An input draws its own string, so a text part on the same node then only supplies font
        // size and boldness.
        if (node.input) {
            input(node, box, scale, opacity);
        } else if (node.text) {
            text(*node.text, box, scale, opacity);
        }
    }

    void text(const TextPart& part, const PixelBox& box, float scale, float opacity) {
        const int pixels = static_cast<int>(std::lround(part.font_size * scale));
        const int wrap = part.wrap ? std::max(1, static_cast<int>(box.w)) : 0;
        const TextImage image = ctx_.text(part.text, part.bold, pixels, part.align, wrap);
        if (!image.texture) return;
        // Centred unless told otherwise; an image wider than the box spills equally on both sides,
        // so 120 pixels in a box of 100 start 10 to the left of it.
        float x = box.x + (box.w - image.width) / 2;
        if (part.align == Align::Left) x = box.x;
        if (part.align == Align::Right) x = box.x + box.w - image.width;
        const float y = box.y + (box.h - image.height) / 2;
        ctx_.blit(image, static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)), with_alpha(part.color, opacity));
    }

    void toggle(const TogglePart& part, const PixelBox& box, float opacity) {
        const float radius = std::min(box.w, box.h) / 2;
        ctx_.rounded_fill(box, radius, with_alpha(part.on ? theme::gold : toggle_off, opacity));
        // In a 60 x 30 box the padding is 3 and the knob 24 across, so its left edge is at 3 when
        // off and at 33 when on.
        const float pad = std::max(2.0f, box.h * 0.1f);
        const float d = box.h - 2 * pad;
        const float x = part.on ? box.x + box.w - pad - d : box.x + pad;
        ctx_.rounded_fill({x, box.y + pad + d * 0.06f, d, d}, d / 2, with_alpha(Color{0, 0, 0, 60}, opacity));
        ctx_.rounded_fill({x, box.y + pad, d, d}, d / 2, with_alpha(knob, opacity));
    }

    void slider(const SliderPart& part, const PixelBox& box, float opacity) {
        const float span = part.max - part.min;
        // An empty range puts the knob at the start instead of dividing by zero, and values
        // outside the range stop at its ends.
        const float share = span != 0 ? std::clamp((part.value - part.min) / span, 0.0f, 1.0f) : 0;
        const float track_h = std::max(3.0f, box.h * 0.22f);
        const PixelBox track{box.x, box.y + (box.h - track_h) / 2, box.w, track_h};
        ctx_.rounded_fill(track, track_h / 2, with_alpha(Color{255, 255, 255, 70}, opacity));
        // This is the knob's centre, so at either end of the range half the knob reaches past the
        // box.
        const float knob_x = box.x + share * box.w;
        if (share > 0) ctx_.rounded_fill({track.x, track.y, knob_x - track.x, track_h}, track_h / 2, with_alpha(theme::gold, opacity));
        const float d = box.h * 0.8f;
        const PixelBox knob_box{knob_x - d / 2, box.y + (box.h - d) / 2, d, d};
        ctx_.rounded_fill({knob_box.x, knob_box.y + d * 0.06f, d, d}, d / 2, with_alpha(Color{0, 0, 0, 70}, opacity));
        ctx_.rounded_fill(knob_box, d / 2, with_alpha(knob, opacity));
    }

    void input(const Node& node, const PixelBox& box, float scale, float opacity) {
        const InputPart& part = *node.input;
        const bool focused = &node == focused_;
        // Without a text part the font is half the node's height, in the node's own units until
        // scaled below.
        const float font_units = node.text ? node.text->font_size : node.size.y * 0.5f;
        const int pixels = static_cast<int>(std::lround(font_units * scale));
        const bool bold = node.text && node.text->bold;
        const float pad = 10 * scale;
        const PixelBox inner = inset(box, pad, 0);
        const bool empty = part.text.empty();
        const TextImage image = empty ? ctx_.text(part.placeholder, bold, pixels, Align::Left, 0)
                                      : ctx_.text(part.text, bold, pixels, Align::Left, 0);
        // A long entry shows its end, where the caret is.
        float x = inner.x;
        // With 140 pixels of text in 100 of room, the start moves 40 to the left and the clip
        // hides it.
        if (!empty && image.width > inner.w) x = inner.x + inner.w - image.width;
        ctx_.push_clip(inner);
        if (image.texture) {
            const float y = box.y + (box.h - image.height) / 2;
            ctx_.blit(image, static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)),
                      with_alpha(empty ? input_placeholder : input_text, opacity));
        }
        ctx_.pop_clip();
        // Drawn after the clip is popped, so a caret held at the right edge by a long entry is not
        // cut off.
        if (focused) {
            const float caret_x = empty ? inner.x : std::min(x + image.width + 1, inner.x + inner.w);
            const float caret_h = pixels * 1.15f;
            ctx_.rounded_fill({caret_x, box.y + (box.h - caret_h) / 2, std::max(2.0f, scale * 2), caret_h}, 0,
                              with_alpha(input_text, opacity));
        }
    }

    DrawContext& ctx_;
    const Node* focused_;
    float units_, half_w_, half_h_;
};

}  // namespace

// Without a codec there is no art cache. The codec is not owned and must outlive the renderer.
Renderer::Renderer(SdlPictureCodec* codec)
    : codec_(codec), art_(codec ? std::make_unique<ArtCache>(codec->temp_dir() + "/art") : nullptr) {}
// Defined here because the header only forward-declares types held by unique_ptr, and deleting
// them needs the full definitions.
Renderer::~Renderer() = default;

PicturePtr Renderer::draw_offscreen(const Node& root, const Screen& screen, const Node* focused) {
    // The context, with all it has cached, is kept between frames and replaced only when the
    // screen size changes.
    if (!offscreen_ || offscreen_->width() != screen.width() || offscreen_->height() != screen.height())
        offscreen_ = DrawContext::offscreen(screen.width(), screen.height());
    if (!offscreen_) return nullptr;
    // The codec lets go of the frame before, which it is about to get in place of, so that its
    // pixels can be reused for this one.
    if (codec_) codec_->set_screen(nullptr);
    offscreen_->set_art_cache(art_.get());
    offscreen_->begin_frame(-1);
    TreePainter(*offscreen_, screen, focused).paint(root);
    offscreen_->end_frame();
    if (art_) art_->store_waiting();
    PicturePtr frame = offscreen_->read_pixels();
    if (codec_) codec_->set_screen(frame);
    return frame;
}

bool Renderer::draw(SDL_Renderer* target, const Node& root, const Screen& screen, const Node* focused) {
    // Cleared first, so that present() does nothing after a skipped frame.
    drew_ = false;
    if (!target) return false;
    // A target is recognised by its address alone, hence the need for release_window() before an
    // SDL_Renderer is destroyed.
    if (!window_ || window_->renderer() != target) {
        window_ = std::make_unique<DrawContext>(target);
        window_->set_art_cache(art_.get());
        invalidate();
    }
    const std::uint64_t now = fingerprint(root, screen, focused);
    // A frame that stood in pictures is drawn again until every picture is at its size.
    if (now == last_fingerprint_ && !window_->stood_in()) return false;
    window_->begin_frame(window_raster_budget);
    TreePainter(*window_, screen, focused).paint(root);
    window_->end_frame();
    last_fingerprint_ = now;
    drew_ = true;
    return true;
}

void Renderer::invalidate() {
    // A digest is never 0, so this value cannot match the next frame's.
    last_fingerprint_ = 0;
    if (window_) window_->redraw_all();
    if (offscreen_) offscreen_->redraw_all();
}

std::size_t Renderer::cached_bytes() const {
    return (window_ ? window_->cached_bytes() : 0) + (offscreen_ ? offscreen_->cached_bytes() : 0);
}

void Renderer::scene_changed() {
    if (window_) window_->begin_scene();
    if (offscreen_) offscreen_->begin_scene();
}

void Renderer::present() {
    // After a failed present the frame counts as not shown: the next draw() runs even if the tree
    // is unchanged.
    if (window_ && drew_ && !window_->present()) invalidate();
    drew_ = false;
}

void Renderer::store_art() {
    if (art_) art_->store_waiting();
}

namespace {

// FNV-1a over the fields that drawing reads.
class Digest {
public:
    // Hashes the value's raw bytes, so a type with padding could give different digests for equal
    // values; pass its fields one by one instead.
    template <class T>
    void add(const T& value) {
        static_assert(std::is_trivially_copyable_v<T>);
        bytes(&value, sizeof value);
    }
    // The length goes first so that neighbouring strings cannot run together: "ab", "c" differs
    // from "a", "bc".
    void add(const std::string& text) {
        add(text.size());
        bytes(text.data(), text.size());
    }
    void add(Color c) { add(std::uint32_t{c.r} << 24 | std::uint32_t{c.g} << 16 | std::uint32_t{c.b} << 8 | c.a); }
    // 0 is reserved for "draw again", so a hash that happens to be 0 becomes 1.
    std::uint64_t value() const { return hash_ ? hash_ : 1; }

private:
    void bytes(const void* data, std::size_t size) {
        const auto* p = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < size; ++i) hash_ = (hash_ ^ p[i]) * 1099511628211ull;
    }
    std::uint64_t hash_ = 1469598103934665603ull;
};

// Hidden nodes are left out with their whole subtree, as in painting, so changes inside them cause
// no redraw.
void digest_node(Digest& d, const Node& node, const Node* focused) {
    if (!node.visible) return;
    const Vec2 at = node.world_position();
    // The address tells nodes apart, so replacing a node with an identical one costs a redraw.
    d.add(&node);
    d.add(at.x);
    d.add(at.y);
    d.add(node.world_scale());
    d.add(node.size.x);
    d.add(node.size.y);
    d.add(node.fill.has_value());
    if (node.fill) d.add(*node.fill);
    d.add(node.corner_radius);
    // The serial number stands for the picture, which saves hashing its pixels.
    d.add(node.picture ? node.picture->serial() : 0);
    d.add(node.tint);
    d.add(node.outline);
    if (node.outline) d.add(node.outline_color);
    d.add(node.pressed);
    d.add(node.modal);
    d.add(node.hovered);
    d.add(node.text.has_value());
    if (node.text) {
        d.add(node.text->text);
        d.add(node.text->font_size);
        d.add(node.text->color);
        d.add(node.text->align);
        d.add(node.text->bold);
        d.add(node.text->wrap);
    }
    if (node.toggle) d.add(node.toggle->on ? 2 : 1);
    if (node.slider) {
        d.add(node.slider->value);
        d.add(node.slider->min);
        d.add(node.slider->max);
    }
    if (node.input) {
        d.add(node.input->text);
        d.add(node.input->placeholder);
        // Focus matters only for inputs, where it shows the caret.
        d.add(&node == focused);
    }
    // Children's positions already include the scroll offset; the clip is the node's box.
    d.add(node.scroll.has_value());
    const auto order = node.draw_order();
    // The count marks where a list of children ends, so moving a node to another level changes the
    // digest.
    d.add(order.size());
    for (const Node* child : order) digest_node(d, *child, focused);
}

}  // namespace

std::uint64_t Renderer::fingerprint(const Node& root, const Screen& screen, const Node* focused) {
    Digest d;
    d.add(screen.width());
    d.add(screen.height());
    // Added apart from the nodes because the background shows even when the root is hidden.
    d.add(root.fill.value_or(theme::felt));
    digest_node(d, root, focused);
    return d.value();
}

PicturePtr Renderer::read_window() { return window_ ? window_->read_pixels() : nullptr; }

void Renderer::release_window() { window_.reset(); }

bool Renderer::wants_redraw() const { return window_ && window_->stood_in(); }

}  // namespace valcor::sdl
