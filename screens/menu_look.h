#pragma once
// Shared pieces of the menus' look: felt with a vignette, captioned buttons with an icon.
#include <string>

#include "platform/node.h"
#include "platform/widgets.h"

namespace valcor {

// Felt and vignette under everything else of a screen.
void build_felt(Node& root);

// A button with an icon before its caption, the pair centred.
Node& make_icon_button(Node& parent, const std::string& name, const std::string& caption, const std::string& icon,
                       const std::string& handler, const std::string& argument, Vec2 position, Vec2 size,
                       Color fill = theme::button, float font_size = 24);

// Lays out the icon and caption again after the button's size changed; the caption is set at
// font_size, or smaller where it would not fit.
void fit_icon_button(Node& button, float font_size);

// A modal message: a dimmed cover, a card with the text and an OK button bound to handler.
// Returns the cover (hidden); the text node is named text_name.
Node& build_message_popup(Node& root, const std::string& name, const std::string& text_name,
                          const std::string& message, const std::string& handler);

}  // namespace valcor
