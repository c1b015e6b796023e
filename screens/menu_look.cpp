/*
 * Builds node trees that several screens can share: the background, the button with icon and
 * caption, and the modal message. The icon button is created with unsized parts and then handed to
 * the layout function, which finds them by the names Icon and Caption, so those names must stay
 * the same in both places.
 */
#include "screens/menu_look.h"

#include <algorithm>

#include "screens/text_length.h"

namespace valcor {

void build_felt(Node& root) {
    root.fill = theme::felt;
    make_image(root, "Vignette", asset_picture("ui/vignette.svg"), {}, {2600, 2600});
}

Node& make_icon_button(Node& parent, const std::string& name, const std::string& caption, const std::string& icon,
                       const std::string& handler, const std::string& argument, Vec2 position, Vec2 size, Color fill,
                       float font_size) {
    Node& button = make_button(parent, name, "", handler, argument, position, size, fill, font_size);
    Node& label = make_label(button, "Caption", caption, {}, size, font_size, theme::text);
    label.text->bold = true;
    // With an empty icon name no Icon node is added, and the layout gives the caption the whole
    // button.
    if (!icon.empty()) make_image(button, "Icon", asset_picture(icon), {}, {});
    fit_icon_button(button, font_size);
    return button;
}

void fit_icon_button(Node& button, float font_size) {
    Node* icon = button.find("Icon");
    Node* label = button.find("Caption");
    // For a 170 by 52 button captioned "Back" at size 24, side is 28.6, gap 10 and the caption
    // about 63.4 wide. The total of 102 puts the icon's centre at -36.7 and the caption's at 19.3.
    const float side = button.size.y * 0.55f;
    const float gap = side * 0.35f;
    if (icon) {
        icon->size = {side, side};
        float caption_width = 0;
        if (label && label->text) {
            // A bold caption is about two thirds of its font size a character; one too long for the
            // button is set smaller rather than run over its edge.
            const float per_point = 0.66f * static_cast<float>(utf8_length(label->text->text));
            // One gap lies between icon and caption, the other two are left for the ends. The
            // button must be wider than about 1.13 times its height for room to stay positive.
            const float room = button.size.x - side - 3 * gap;
            // An empty caption has per_point 0, so the division is skipped.
            label->text->font_size = per_point > 0 ? std::min(font_size, room / per_point) : font_size;
            caption_width = std::min(room, label->text->font_size * per_point);
        }
        // Icon and caption together stay centred on the button.
        const float total = side + gap + caption_width;
        icon->set_local_position(-total / 2 + side / 2, 0);
        if (label) {
            label->size = {caption_width + 8, button.size.y};
            label->set_local_position(-total / 2 + side + gap + caption_width / 2, 0);
        }
    } else if (label) {
        label->size = button.size;
        label->set_local_position(0, 0);
    }
}

Node& build_message_popup(Node& root, const std::string& name, const std::string& text_name,
                          const std::string& message, const std::string& handler) {
    Node& cover = make_panel(root, name, {}, {6000, 6000}, Color{0, 0, 0, 140}, 0);
    // The card is a child of the cover, so this one flag hides both until the caller sets it.
    cover.visible = false;
    Node& card = make_panel(cover, name + "Card", {}, {380, 230}, theme::panel_solid);
    card.outline = false;
    Node& text = make_label(card, text_name, message, {0, 35}, {340, 120}, 24, theme::text);
    text.text->wrap = true;
    make_button(card, name + "OK", "OK", handler, "", {0, -70}, {160, 54}, theme::button_warm, 24).default_button = true;
    return cover;
}

}  // namespace valcor
