/*
 * Builds scene nodes with the shared look already filled in. Each builder goes through make_node,
 * which adds the node under its parent and sets its size and position, and then fills in the part
 * that makes it a label, a button or another control. Controls keep their handler as a name, to be
 * matched by a name bound on the scene, so renaming a handler means changing both places.
 */
#include "platform/widgets.h"

#include "build_settings.h"

namespace valcor {

// The slash is added here, so the relative path comes without one in front.
std::string asset_path(const std::string& relative) { return std::string(build::assets_dir) + "/" + relative; }

PicturePtr asset_picture(const std::string& relative) { return Picture::file(asset_path(relative)); }

// The node is added to the parent, so the caller gets a reference to work with and nothing to
// free.
Node& make_node(Node& parent, const std::string& name, Vec2 position, Vec2 size) {
    Node& node = parent.add(name);
    node.size = size;
    node.set_local_position(position.x, position.y);
    return node;
}

Node& make_panel(Node& parent, const std::string& name, Vec2 position, Vec2 size, Color fill, float radius) {
    Node& node = make_node(parent, name, position, size);
    node.fill = fill;
    node.corner_radius = radius;
    node.blocks_taps = true;
    return node;
}

Node& make_label(Node& parent, const std::string& name, const std::string& text, Vec2 position, Vec2 size,
                 float font_size, Color color, Align align) {
    Node& node = make_node(parent, name, position, size);
    node.text = TextPart{text, font_size, color, align, false, false};
    return node;
}

Node& make_image(Node& parent, const std::string& name, PicturePtr picture, Vec2 position, Vec2 size) {
    Node& node = make_node(parent, name, position, size);
    node.picture = std::move(picture);
    return node;
}

Node& make_button(Node& parent, const std::string& name, const std::string& caption, const std::string& handler,
                  const std::string& argument, Vec2 position, Vec2 size, Color fill, float font_size) {
    Node& node = make_node(parent, name, position, size);
    node.fill = fill;
    // Half the height, but at most theme::corner: a button 20 high gets a radius of 10, and one 48
    // high gets 14 and not 24.
    node.corner_radius = size.y / 2 < theme::corner ? size.y / 2 : theme::corner;
    node.button = ButtonPart{handler, argument};
    // An empty caption leaves the button without a text part, for callers that put their own
    // labels and pictures inside, as the gallery picker's cells do.
    if (!caption.empty()) node.text = TextPart{caption, font_size, theme::text, Align::Center, true, false};
    return node;
}

Node& make_toggle(Node& parent, const std::string& name, bool on, const std::string& handler, Vec2 position,
                  Vec2 size) {
    Node& node = make_node(parent, name, position, size);
    node.toggle = TogglePart{on, handler};
    return node;
}

Node& make_slider(Node& parent, const std::string& name, float value, float min, float max,
                  const std::string& handler, Vec2 position, Vec2 size) {
    Node& node = make_node(parent, name, position, size);
    node.slider = SliderPart{value, min, max, handler};
    return node;
}

Node& make_input(Node& parent, const std::string& name, const std::string& placeholder, const std::string& handler,
                 Vec2 position, Vec2 size, int max_chars) {
    Node& node = make_node(parent, name, position, size);
    node.fill = Color{250, 250, 245, 255};
    node.corner_radius = 8;
    // The text starts empty, with the placeholder kept apart from it.
    node.input = InputPart{"", placeholder, handler, max_chars};
    return node;
}

}  // namespace valcor
