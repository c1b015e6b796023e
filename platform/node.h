#pragma once
// The scene graph: named objects in a tree, drawn children after parents, siblings in drawing
// order. Units are layout units, x to the right and y upward, origin at the parent's centre.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/geometry.h"
#include "platform/picture.h"

namespace valcor {

enum class Align { Left, Center, Right };

struct TextPart {
    std::string text;
    float font_size = 24;
    Color color{240, 240, 235, 255};
    Align align = Align::Center;
    bool bold = false;
    bool wrap = false;  // wrap at the node's width
};

// A tap on the object (or on a child without a handler of its own) calls `handler` with `argument`.
struct ButtonPart {
    std::string handler;
    std::string argument;
};

struct TogglePart {
    bool on = false;
    std::string handler;  // called with "1" or "0" when the user flips it
};

struct SliderPart {
    float value = 0, min = 0, max = 1;
    std::string handler;  // called with the new value as text
};

struct InputPart {
    std::string text;
    std::string placeholder;
    std::string handler;  // called with the new text on every edit
    int max_chars = 32;
};

// An object dragged by the pointer: each move calls `handler` with "DX,DY", how far the pointer
// went in the object's own units (x right, y up). A drag taps nothing.
struct DragPart {
    std::string handler;
};

// A scrolling viewport: children are clipped to the node's box and shifted up by `offset`.
struct ScrollPart {
    float offset = 0;
    float content_height = 0;
};

class Node {
public:
    explicit Node(std::string name = {}) : name(std::move(name)) {}
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    std::string name;
    bool visible = true;
    Vec2 anchor{0.5f, 0.5f};  // point of the parent's box that `position` is measured from
    Vec2 size{0, 0};          // box in the node's own units (before scale)
    float scale = 1;

    // Drawing parts; a node may carry several (a panel with a fill and a caption).
    std::optional<Color> fill;
    float corner_radius = 0;
    PicturePtr picture;
    Color tint{255, 255, 255, 255};
    bool outline = false;  // the highlight frame drawn around the picture
    Color outline_color{255, 214, 64, 255};
    std::optional<TextPart> text;
    std::optional<ButtonPart> button;
    std::optional<TogglePart> toggle;
    std::optional<SliderPart> slider;
    std::optional<InputPart> input;
    std::optional<ScrollPart> scroll;
    std::optional<DragPart> drag;
    bool blocks_taps = false;  // a panel that swallows taps on what lies beneath it
    bool modal = false;        // a pop-up: everything drawn before it is dimmed while it shows
    bool default_button = false;  // the button the Enter key presses while a tap could reach it
    // Interaction looks, kept by the scene's pointer: held down under the pointer, or under a mouse.
    bool pressed = false;
    bool hovered = false;

    // --- tree ---
    Node* parent() const { return parent_; }
    Node& add(std::string child_name);
    // Moves this node to the end of new_parent's children. keep_world keeps it where it is on
    // screen; otherwise its local position is kept.
    void set_parent(Node& new_parent, bool keep_world = false);
    const std::vector<std::unique_ptr<Node>>& children() const { return children_; }
    int sibling_index() const;
    void set_sibling_index(int index);
    void set_as_last_sibling();
    Node* find(std::string_view child_name) const;       // direct child
    Node* find_path(std::string_view path) const;        // "A/B/C" below this node
    Node* find_descendant(std::string_view name) const;  // depth first
    std::string path() const;                            // names from the root, joined by "/"

    // --- geometry ---
    // Inline: the flights and layouts move cards by these many times a frame.
    Vec3 local_position() const {
        const Vec2 offset = anchor_offset();
        return {position_.x + offset.x, position_.y + offset.y, position_.z};
    }
    void set_local_position(Vec3 p) {
        const Vec2 offset = anchor_offset();
        position_ = {p.x - offset.x, p.y - offset.y, p.z};
    }
    void set_local_position(float x, float y, float z = 0) { set_local_position(Vec3{x, y, z}); }
    Vec2 anchored_position() const { return {position_.x, position_.y}; }
    void set_anchored_position(Vec2 p) { position_.x = p.x; position_.y = p.y; }
    void set_anchored_position(float x, float y) { set_anchored_position(Vec2{x, y}); }
    float depth() const { return position_.z; }
    Vec2 world_position() const;
    float world_scale() const;
    void set_world_position(Vec2 p);
    bool active_in_hierarchy() const;
    // Children in drawing order: farther depth first, then sibling order.
    std::vector<Node*> draw_order() const;
    bool contains_world_point(Vec2 p) const;

private:
    struct WorldTransform {
        Vec2 position;
        float scale;
    };
    WorldTransform world_transform() const;
    Vec2 anchor_offset() const {
        if (!parent_) return {};
        return {(anchor.x - 0.5f) * parent_->size.x, (anchor.y - 0.5f) * parent_->size.y};
    }
    Node* parent_ = nullptr;
    Vec3 position_{};
    std::vector<std::unique_ptr<Node>> children_;
};

}  // namespace valcor
