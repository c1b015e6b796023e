/*
 * Declares the palette and the functions that add one node under a parent and return it. As the
 * result is a node too, calls can nest: a button can be the parent of a label or an image. The
 * theme's constants serve as default arguments, so changing one reaches the callers that leave
 * that argument out.
 */
#pragma once
// Builders for scene content in the one look shared by every screen.
#include <string>

#include "platform/node.h"

namespace valcor {

namespace theme {
// The fourth number is the opacity, where 255 is fully opaque.
inline constexpr Color felt{18, 92, 56, 255};
inline constexpr Color felt_dark{9, 54, 33, 255};
inline constexpr Color panel{16, 28, 58, 215};
inline constexpr Color panel_solid{20, 34, 68, 255};  // pop-ups: nothing shows through
inline constexpr Color text{238, 240, 232, 255};
inline constexpr Color text_dim{178, 190, 204, 255};
inline constexpr Color gold{236, 190, 74, 255};
inline constexpr Color blue{74, 142, 230, 255};
inline constexpr Color button{42, 84, 150, 255};
inline constexpr Color button_warm{196, 142, 44, 255};
inline constexpr Color danger{170, 52, 52, 255};
inline constexpr Color cream{250, 246, 232, 255};
// Default radius of panels and the upper limit for buttons, whose radius also depends on their
// height.
inline constexpr float corner = 14;
}  // namespace theme

// The canonical asset path of a file under assets/ ("cards/back.svg").
std::string asset_path(const std::string& relative);
PicturePtr asset_picture(const std::string& relative);

// The defaults suit nodes that are sized and placed later, such as the shades and bars of the
// picker's crop frame.
Node& make_node(Node& parent, const std::string& name, Vec2 position = {}, Vec2 size = {});
Node& make_panel(Node& parent, const std::string& name, Vec2 position, Vec2 size, Color fill = theme::panel,
                 float radius = theme::corner);
Node& make_label(Node& parent, const std::string& name, const std::string& text, Vec2 position, Vec2 size,
                 float font_size = 24, Color color = theme::text, Align align = Align::Center);
Node& make_image(Node& parent, const std::string& name, PicturePtr picture, Vec2 position, Vec2 size);
// A rounded button with a caption, calling handler(argument) when tapped.
Node& make_button(Node& parent, const std::string& name, const std::string& caption, const std::string& handler,
                  const std::string& argument, Vec2 position, Vec2 size, Color fill = theme::button,
                  float font_size = 24);
Node& make_toggle(Node& parent, const std::string& name, bool on, const std::string& handler, Vec2 position,
                  Vec2 size = {70, 36});
// The value is stored as given and not clamped, so pass one between min and max.
Node& make_slider(Node& parent, const std::string& name, float value, float min, float max,
                  const std::string& handler, Vec2 position, Vec2 size = {260, 36});
// Long entries need a larger max_chars: the gallery picker passes 400 for a folder path.
Node& make_input(Node& parent, const std::string& name, const std::string& placeholder, const std::string& handler,
                 Vec2 position, Vec2 size, int max_chars = 32);

}  // namespace valcor
