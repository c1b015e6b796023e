/*
 * Lays the card game's rules out twice, in one narrow column and in two wide ones, and shows
 * whichever suits the screen. build_howtoplay_scene makes both views from the same section table
 * and hands them to the controller. start() picks a view and update() picks again whenever the
 * aspect changes, so turning the screen switches visibility and rebuilds nothing. A back press
 * returns to the main menu unless the drop-down is open.
 */
#include "screens/howtoplay.h"

#include <utility>
#include <vector>

#include "platform/top_menu.h"
#include "platform/widgets.h"

namespace valcor {

namespace {

struct RulesSection {
    const char* title;
    const char* body;
    const char* picture;  // an illustration under assets/ui/howto, or nullptr
};

const std::vector<RulesSection>& rules_sections() {
    // Built on the first call and shared by both views; the pointers refer to string literals, so
    // they stay valid for the whole run.
    static const std::vector<RulesSection> sections = {
        {"The goal",
         "Be the first to get rid of all your cards. Each player has a hand, three face-down cards on the table "
         "and three face-up cards lying on top of them.",
         "ui/howto/table_layout.svg"},
        {"Before the first turn",
         "You may swap cards between your hand and your face-up row: tap a hand card, then a face-up card. "
         "Press Continue when you are happy. The player with the lowest card opens.",
         nullptr},
        {"Your turn",
         "Tap one or more cards of the same value, then tap the pile. A card may be thrown when its value is at "
         "least the value of the top card of the pile. After throwing you draw from the deck until you hold three "
         "cards again.",
         nullptr},
        {"Special cards",
         "A 2 may always be thrown and resets the pile: anything may follow it. A 10 may always be thrown and burns "
         "the pile; four cards of one value burn it too. After a burn or a 2 you throw again.",
         "ui/howto/burn_10.svg"},
        {"The sevens rule",
         "When it is switched on in the settings, a 7 may always be thrown and the next card must be a 7 or lower "
         "(or a 2, a 10, or four of a kind).",
         "ui/howto/seven_rule.svg"},
        {"Picking up",
         "If you cannot throw, you must pick up the whole pile. When picking up by choice is switched on, you may "
         "also press Pick Up at any time during your turn.",
         nullptr},
        {"Table cards",
         "When your hand is used up, play from your face-up row. When that is empty too, tap a face-down card: it "
         "turns over into your hand. If it cannot be played, you pick up the pile.",
         "ui/howto/four_kind.svg"},
        {"Undo",
         "When undo is switched on in the settings, the undo button takes back your latest move.",
         nullptr},
    };
    return sections;
}

// One version of the rules in a scrolling column of the given width.
Node& build_rules_view(Node& root, const std::string& name, float width, int columns) {
    Node& view = make_node(root, name, {0, -30}, {width, 640});
    view.anchor = {0.5f, 0.5f};
    Node& title = make_label(view, "Title", "How to Play", {0, 300}, {width, 48}, 38, theme::gold);
    title.text->bold = true;

    Node& scroll_area = make_panel(view, "Rules", {0, -40}, {width, 600}, theme::panel);
    scroll_area.scroll = ScrollPart{};
    // Takes off 20 units of margin at each side and 20 between columns: width 430 with one column
    // leaves 390, width 1000 with two leaves 470 each. columns must be at least 1, as it divides
    // here and in the modulo below.
    const float column_width = (width - 40 - 20 * (columns - 1)) / columns;
    const auto& sections = rules_sections();
    // The next free height in each column, measured from the area's centre with y pointing up. The
    // area is 600 high, so its top is 300 and the text starts 20 below it.
    std::vector<float> column_y(columns, 300 - 20);
    for (std::size_t i = 0; i < sections.size(); ++i) {
        // Sections are dealt out in turn: with two columns the even ones go left and the odd ones
        // right, each column keeping its own height.
        const int column = static_cast<int>(i % columns);
        const float x = -width / 2 + 20 + column_width / 2 + column * (column_width + 20);
        float& y = column_y[column];
        Node& heading = make_label(scroll_area, std::string("Heading") + std::to_string(i), sections[i].title,
                                   {x, y - 18}, {column_width, 36}, 26, theme::gold, Align::Left);
        heading.text->bold = true;
        y -= 40;
        // A rough line count keeps the column tidy without measuring glyphs.
        const float chars_per_line = column_width / 11.0f;
        // The cast drops the fraction and the + 1 covers the started line. The 86-character Undo
        // text in the 390-wide column gives 86 / 35.45 = 2, so 3 lines and a height of 90.
        const int lines = static_cast<int>(std::string(sections[i].body).size() / chars_per_line) + 1;
        const float body_height = lines * 28.0f + 6;
        Node& body = make_label(scroll_area, std::string("Body") + std::to_string(i), sections[i].body,
                                {x, y - body_height / 2}, {column_width, body_height}, 21, theme::text, Align::Left);
        body.text->wrap = true;
        y -= body_height + 8;
        if (sections[i].picture) {
            // At most 360 wide, with the height kept at 220/400 of the width, so a full-size
            // picture is 360 by 198.
            const float picture_width = std::min(column_width, 360.0f);
            const float picture_height = picture_width * 220 / 400;
            make_image(scroll_area, std::string("Picture") + std::to_string(i), asset_picture(sections[i].picture),
                       {x, y - picture_height / 2}, {picture_width, picture_height});
            y -= picture_height + 12;
        }
        y -= 14;
    }
    // The longest column decides how far the area scrolls. One that ends at -500 gives 300 + 500 +
    // 20 = 820 units of content.
    float lowest = 300;
    for (float y : column_y) lowest = std::min(lowest, y);
    scroll_area.scroll->content_height = 300 - lowest + 20;
    return view;
}

}  // namespace

howtoplay::howtoplay(Scene& scene, Node& menu, Node& portrait, Node& landscape)
    : Controller(scene), Menu(&menu), PortraitView(&portrait), LandscapeView(&landscape) {}

void howtoplay::start() { size_objects(); }

void howtoplay::update() {
    // aspect holds the value last laid out for, so an unchanged screen costs one comparison a
    // frame.
    if (screen_aspect() != aspect) size_objects();
    // While the drop-down is open the back press is left to it, so one press does not also leave
    // the screen.
    if (back_pressed() && !Menu->visible) load_scene("Menu");
}

void howtoplay::size_objects() {
    aspect = screen_aspect();
    // A square screen, aspect exactly 1, gets the landscape view.
    const bool portrait = aspect < 1;
    PortraitView->visible = portrait;
    LandscapeView->visible = !portrait;
}

void howtoplay::fields(FieldWriter& out) const {
    out.add("aspect", aspect);
    out.add("portrait", PortraitView->visible);
}

void build_howtoplay_scene(Scene& scene) {
    Node& root = scene.root();
    root.fill = theme::felt;
    Node& vignette = make_image(root, "Vignette", asset_picture("ui/vignette.svg"), {}, {0, 0});
    vignette.anchor = {0.5f, 0.5f};
    vignette.size = {2400, 2400};
    // Both views sit in the same place, so one must be hidden before they are shown; start() does
    // that through size_objects().
    Node& portrait = build_rules_view(root, "PortraitView", 430, 1);
    Node& landscape = build_rules_view(root, "LandscapeView", 1000, 2);
    Node& menu = build_top_menu(root, standard_top_menu_entries());
    scene.add_controller<howtoplay>(menu, portrait, landscape);
    scene.add_controller<TopMenu>(menu);
}

}  // namespace valcor
