#pragma once
// What every renderer draws the same way: the colours of the widgets' own parts and of the shades
// laid over a node, so the window and the browser show one look.
#include <algorithm>

#include "platform/geometry.h"

namespace valcor::looks {

inline constexpr float vignette_strength = 0.5f;

inline constexpr Color toggle_off{64, 76, 98, 255};
inline constexpr Color knob{250, 248, 240, 255};
inline constexpr Color input_text{28, 34, 48, 255};
inline constexpr Color input_placeholder{132, 138, 152, 255};
inline constexpr Color pressed_shade{0, 0, 0, 80};
inline constexpr Color hover_light{255, 255, 255, 36};
inline constexpr Color modal_shade{0, 0, 0, 120};

inline Color with_alpha(Color c, float scale) {
    c.a = static_cast<std::uint8_t>(std::clamp(c.a * scale, 0.0f, 255.0f));
    return c;
}

}  // namespace valcor::looks
