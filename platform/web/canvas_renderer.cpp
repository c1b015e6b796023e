/*
 * Turns a node tree into one flat list of numbers and one string of texts, and hands both to the
 * page in a single call. CanvasRenderer::draw empties the two buffers, lets TreePainter fill them,
 * and calls the page only when they differ from what it last sent. An operation is its code
 * followed by its fields in a fixed order, which the page has to read in the same way. Pictures
 * travel apart from this: send_picture passes one on when it is first painted, and the operations
 * name it by its serial.
 */
#include "platform/web/canvas_renderer.h"

#include <algorithm>
#include <cmath>

#include "platform/web/page_bridge.h"
#include "platform/pixel_box.h"
#include "platform/renderer_looks.h"
#include "platform/widgets.h"

namespace valcor::web {

namespace {

using namespace looks;

// Counted in calls of draw, including those that send nothing.
constexpr int sweep_every_frames = 120;

// Boxes that merely share an edge do not overlap.
bool overlaps(const PixelBox& a, const PixelBox& b) { return a.x < b.x + b.w && a.x + a.w > b.x && a.y < b.y + b.h && a.y + a.h > b.y; }

// Boxes that lie apart give a size of zero, not a negative one: 0 to 10 against 20 to 30 gives x
// 20 and width 0.
PixelBox intersect(const PixelBox& a, const PixelBox& b) {
    const float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const float x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
    return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

}  // namespace

// Walks one tree into the renderer's list, placing everything as the window's renderer does.
class TreePainter {
public:
    TreePainter(CanvasRenderer& out, const Screen& screen, const Node* focused)
        : out_(out), focused_(focused), units_(screen.units_scale()), half_w_(screen.width() / 2.0f),
          half_h_(screen.height() / 2.0f) {
        // The whole screen is the outermost clip, so clips_.back() is valid throughout the walk.
        // No operation is emitted for it, and pop_clip must not remove it.
        clips_.push_back({0, 0, static_cast<float>(screen.width()), static_cast<float>(screen.height())});
    }

    // The root's fill becomes the background, so parts is told to leave it out. The background is
    // emitted even for an invisible root, which keeps the list from being empty.
    void paint(const Node& root) {
        const Color base = root.fill.value_or(theme::felt);
        emit({CanvasRenderer::Background, double(base.r), double(base.g), double(base.b), double(base.a), vignette_strength});
        if (!root.visible) return;
        parts(root, false);
        children(root);
    }

private:
    void emit(std::initializer_list<double> values) { out_.operations_.insert(out_.operations_.end(), values); }
    void emit_colour(Color c) { emit({double(c.r), double(c.g), double(c.b), double(c.a)}); }
    // Appends the text to the frame's texts and writes where it is.
    void emit_text_ref(const std::string& text) {
        // Offset and length count bytes, and the offset is taken before the text is added: once
        // "Settings" is in, "Exit" is written as 8 and 4.
        emit({double(out_.texts_.size()), double(text.size())});
        out_.texts_ += text;
    }

    PixelBox box_of(const Node& node) const {
        return pixel_box_of(node, units_, half_w_, half_h_);
    }

    void children(const Node& node) {
        for (const Node* child : node.draw_order()) visit(*child);
    }

    // An invisible node hides its whole subtree. A node's own parts go out before its children, so
    // the children are drawn over them.
    void visit(const Node& node) {
        if (!node.visible) return;
        // A pop-up dims everything drawn before it, edge to edge.
        if (node.modal) {
            // Emitted directly, because fill would raise the corner radius of 0 to at least 0.5.
            emit({CanvasRenderer::Fill, 0, 0, half_w_ * 2, half_h_ * 2, 0});
            emit_colour(modal_shade);
        }
        parts(node, true);
        if (node.scroll) {
            // Only the children are clipped; the node's own parts were painted under the outer
            // clip. The children are skipped when nothing of the clip is left, since parts would
            // still emit their texts.
            push_clip(box_of(node));
            if (clips_.back().w > 0 && clips_.back().h > 0) children(node);
            pop_clip();
        } else {
            children(node);
        }
    }

    void push_clip(const PixelBox& box) {
        // Whole pixels, as the window's clip rectangles are.
        const float x0 = std::floor(box.x), y0 = std::floor(box.y);
        // Rounded outward so that no partly covered pixel is lost: 10.4 to 30.6 becomes 10 to 31.
        const PixelBox whole{x0, y0, std::ceil(box.x + box.w) - x0, std::ceil(box.y + box.h) - y0};
        // Cut to the enclosing clip, so a nested scroll area cannot reach outside its parent and
        // the culling in parts sees the true visible area.
        clips_.push_back(intersect(whole, clips_.back()));
        const PixelBox& clip = clips_.back();
        emit({CanvasRenderer::Clip, clip.x, clip.y, clip.w, clip.h});
    }

    // Every push_clip needs its pop_clip, or the stack here and the Clip and Unclip operations
    // would fall out of step.
    void pop_clip() {
        clips_.pop_back();
        emit({CanvasRenderer::Unclip});
    }

    void fill(const PixelBox& box, float radius, Color colour) {
        // Boxes thinner than half a pixel and fully clear colours add no operation. A radius above
        // half the shorter side is cut to it: 40 on a box of 100 by 30 becomes 15.
        if (box.w < 0.5f || box.h < 0.5f || colour.a == 0) return;
        emit({CanvasRenderer::Fill, box.x, box.y, box.w, box.h, std::clamp(radius, 0.5f, std::min(box.w, box.h) / 2)});
        emit_colour(colour);
    }

    // The order of the steps is the order of painting: the press or hover shade covers the fill
    // and the picture, but lies under the outline, the controls and the text.
    void parts(const Node& node, bool with_fill) {
        const PixelBox box = box_of(node);
        // Text may spill out of its box; everything else stays inside, so only that is culled.
        if (!overlaps(box, clips_.back()) && !node.text && !node.outline) return;
        const float scale = node.world_scale() * units_;
        // The tint's alpha fades this node's own parts only; children take theirs from their own
        // tint.
        const float opacity = node.tint.a / 255.0f;
        if (with_fill && node.fill) fill(box, node.corner_radius * scale, with_alpha(*node.fill, opacity));
        if (node.picture) picture(node.picture, box, node.tint);
        // Pressed wins over hovered. The corner is at least 5% of the shorter side, so a
        // square-cornered box of 200 by 60 gets a radius of 3.
        if (node.pressed || node.hovered) {
            // Held down it darkens, under a mouse it brightens, in the object's own shape, as in the window.
            const float corner = std::max(node.corner_radius * scale, 0.05f * std::min(box.w, box.h));
            fill(box, corner, with_alpha(node.pressed ? pressed_shade : hover_light, opacity));
        }
        if (node.outline) {
            const float corner = std::max(node.corner_radius * scale, 0.05f * std::min(box.w, box.h));
            const Color colour = with_alpha(node.outline_color, opacity);
            if (colour.a > 0) {
                // The last two measures follow the screen's scale but not the node's, and the
                // final one stays at 2 pixels or more on small screens.
                emit({CanvasRenderer::Ring, box.x, box.y, box.w, box.h, std::clamp(corner, 0.0f, std::min(box.w, box.h) / 2),
                      1.5f * units_, std::max(2.0f, 3.0f * units_)});
                emit_colour(colour);
            }
        }
        if (node.toggle) toggle(*node.toggle, box, opacity);
        if (node.slider) slider(*node.slider, box, opacity);
        // An input's text part is not drawn as such; it only lends its font size and weight to the
        // entry.
        if (node.input) {
            input(node, box, scale, opacity);
        } else if (node.text) {
            text(*node.text, box, scale, opacity);
        }
    }

    // The tint multiplies the picture's colour and alpha, as the window's colour modulation does.
    void picture(const PicturePtr& picture, const PixelBox& box, Color tint) {
        if (tint.a == 0) return;
        // Whole pixels, so a picture drawn at its size maps one to one.
        const float x = std::round(box.x), y = std::round(box.y);
        // The far edge is rounded, not the width, so pictures that share an edge meet without a
        // gap: 10.4 plus 20.2 ends at 31, which makes the width 21.
        const float w = std::round(box.x + box.w) - x, h = std::round(box.y + box.h) - y;
        if (w <= 0 || h <= 0) return;
        // The picture goes to the page at once while operations wait for the end of draw, so the
        // page has been given it before an operation names it.
        out_.send_picture(picture);
        emit({CanvasRenderer::Image, double(picture->serial()), x, y, w, h});
        emit_colour(tint);
    }

    void text(const TextPart& part, const PixelBox& box, float scale, float opacity) {
        const Color colour = with_alpha(part.color, opacity);
        // The font size is sent in whole pixels: 20 at scale 1.3 becomes 26, and a size that
        // rounds to 0 is left out. Placing the lines in the box is left to the page.
        const long pixels = std::lround(part.font_size * scale);
        if (part.text.empty() || pixels <= 0 || colour.a == 0) return;
        emit({CanvasRenderer::Text, box.x, box.y, box.w, box.h, double(static_cast<int>(part.align)), part.bold ? 1.0 : 0.0,
              double(pixels), part.wrap ? 1.0 : 0.0});
        emit_colour(colour);
        emit_text_ref(part.text);
    }

    // For a line whose place is already worked out: unlike Text it carries no box, alignment or
    // wrapping.
    void text_line(const std::string& text, float x, float top, long pixels, bool bold, Color colour) {
        emit({CanvasRenderer::TextLine, x, top, double(pixels), bold ? 1.0 : 0.0});
        emit_colour(colour);
        emit_text_ref(text);
    }

    void toggle(const TogglePart& part, const PixelBox& box, float opacity) {
        const float radius = std::min(box.w, box.h) / 2;
        fill(box, radius, with_alpha(part.on ? theme::gold : toggle_off, opacity));
        // A box of 60 by 30 gives a pad of 3 and a knob of 24, whose left edge is at 3 when off
        // and at 33 when on.
        const float pad = std::max(2.0f, box.h * 0.1f);
        const float d = box.h - 2 * pad;
        const float x = part.on ? box.x + box.w - pad - d : box.x + pad;
        fill({x, box.y + pad + d * 0.06f, d, d}, d / 2, with_alpha(Color{0, 0, 0, 60}, opacity));
        fill({x, box.y + pad, d, d}, d / 2, with_alpha(knob, opacity));
    }

    void slider(const SliderPart& part, const PixelBox& box, float opacity) {
        const float span = part.max - part.min;
        // Equal ends would divide by zero and count as 0. A reversed range works too: from 10 down
        // to 0, the value 4 gives -6 / -10 = 0.6.
        const float share = span != 0 ? std::clamp((part.value - part.min) / span, 0.0f, 1.0f) : 0;
        const float track_h = std::max(3.0f, box.h * 0.22f);
        const PixelBox track{box.x, box.y + (box.h - track_h) / 2, box.w, track_h};
        fill(track, track_h / 2, with_alpha(Color{255, 255, 255, 70}, opacity));
        // The knob's centre travels the full width, so at either end half the knob stands outside
        // the box: 8 pixels for a box 20 high.
        const float knob_x = box.x + share * box.w;
        if (share > 0) fill({track.x, track.y, knob_x - track.x, track_h}, track_h / 2, with_alpha(theme::gold, opacity));
        const float d = box.h * 0.8f;
        const PixelBox knob_box{knob_x - d / 2, box.y + (box.h - d) / 2, d, d};
        fill({knob_box.x, knob_box.y + d * 0.06f, d, d}, d / 2, with_alpha(Color{0, 0, 0, 70}, opacity));
        fill(knob_box, d / 2, with_alpha(knob, opacity));
    }

    void input(const Node& node, const PixelBox& box, float scale, float opacity) {
        const InputPart& part = *node.input;
        const bool focused = &node == focused_;
        // Without a text part the font is half the node's height, so a field 40 high gets 20.
        const float font_units = node.text ? node.text->font_size : node.size.y * 0.5f;
        const long pixels = std::lround(font_units * scale);
        const bool bold = node.text && node.text->bold;
        const float pad = 10 * scale;
        const PixelBox inner{box.x + pad, box.y, box.w - 2 * pad, box.h};
        const bool empty = part.text.empty();
        const std::string& shown = empty ? part.placeholder : part.text;
        // Measured by the page at the same size and weight as the line emitted below, since the
        // caret and the shift to the left depend on it.
        const float width = shown.empty() || pixels <= 0
                                ? 0
                                : static_cast<float>(valcor_js_measure_text(shown.data(), static_cast<int>(shown.size()),
                                                                            bold, static_cast<int>(pixels)));
        // A long entry shows its end, where the caret is.
        float x = inner.x;
        // A text 300 wide in a space of 200 starts 100 to the left of it, and the clip below cuts
        // off its beginning. A placeholder keeps its start in view.
        if (!empty && width > inner.w) x = inner.x + inner.w - width;
        const float line_height = pixels * line_height_share;
        if (!shown.empty() && pixels > 0) {
            push_clip(inner);
            text_line(shown, std::round(x), std::round(box.y + (box.h - line_height) / 2), pixels, bold,
                      with_alpha(empty ? input_placeholder : input_text, opacity));
            pop_clip();
        }
        if (focused) {
            // One pixel after the text, but not beyond the right edge of the inner space; in an
            // empty field it stands at the left, over the placeholder.
            const float caret_x = empty ? inner.x : std::min(x + width + 1, inner.x + inner.w);
            const float caret_h = pixels * 1.15f;
            // Painted after pop_clip, because at the right edge the caret reaches past the inner
            // space and the clip would cut into it.
            fill({caret_x, box.y + (box.h - caret_h) / 2, std::max(2.0f, scale * 2), caret_h}, 0, with_alpha(input_text, opacity));
        }
    }

    // DejaVu Sans: ascent 0.928 and descent 0.236 of the size, no gap between lines.
    static constexpr float line_height_share = 1.164f;

    CanvasRenderer& out_;
    // Compared by address and never read through; null means that no input shows a caret.
    const Node* focused_;
    float units_, half_w_, half_h_;
    std::vector<PixelBox> clips_;
};

void CanvasRenderer::send_picture(const PicturePtr& picture) {
    // Remembered by serial without keeping the picture alive, so forget_dropped_pictures can see
    // when its last owner lets go.
    auto [it, added] = sent_.try_emplace(picture->serial(), picture);
    if (!added) return;
    switch (picture->kind()) {
        case Picture::Kind::Svg:
        case Picture::Kind::Encoded:
            valcor_js_add_picture(double(picture->serial()), picture->kind() == Picture::Kind::Svg ? 0 : 1,
                                  picture->data().data(), static_cast<int>(picture->data().size()), 0, 0);
            break;
        case Picture::Kind::Pixels:
            // Raw pixels carry their width and height, which the bytes alone do not tell; the
            // other kinds send 0 for both.
            valcor_js_add_picture(double(picture->serial()), 2, picture->rgba().data(),
                                  static_cast<int>(picture->rgba().size()), picture->width(), picture->height());
            break;
    }
}

void CanvasRenderer::forget_dropped_pictures() {
    for (auto it = sent_.begin(); it != sent_.end();) {
        if (it->second.expired()) {
            valcor_js_drop_picture(double(it->first));
            // Erasing yields the next entry, so the loop steps forward by itself only when nothing
            // was erased.
            it = sent_.erase(it);
        } else {
            ++it;
        }
    }
}

// Returns whether the page was told to draw. The whole tree is walked on each call; what an
// unchanged frame saves is the page's drawing.
bool CanvasRenderer::draw(const Node& root, const Screen& screen, const Node* focused) {
    operations_.clear();
    texts_.clear();
    TreePainter(*this, screen, focused).paint(root);
    // Done before the early return below, so dropped pictures are released even while the screen
    // stands still.
    if (++frames_since_sweep_ >= sweep_every_frames) {
        frames_since_sweep_ = 0;
        forget_dropped_pictures();
    }
    if (operations_ == drawn_ && texts_ == drawn_texts_) return false;
    valcor_js_draw(operations_.data(), static_cast<int>(operations_.size()), texts_.data(), static_cast<int>(texts_.size()));
    // Keeps this frame for the next comparison; the swap copies nothing and leaves the older
    // buffers to be cleared and filled again.
    drawn_.swap(operations_);
    drawn_texts_.swap(texts_);
    return true;
}

}  // namespace valcor::web
