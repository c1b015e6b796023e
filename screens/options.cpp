/*
 * Builds the settings screen and keeps its four switches and the speed slider in step with the
 * stored settings. The builder creates named nodes with handler names; the controller binds those
 * handler names in its constructor and finds the nodes by name in start(). Stored values flow into
 * fields and widgets in load_options(). After that a change goes from widget to field to settings
 * and is flushed at once, so leaving the screen needs no saving step.
 */
#include "screens/options.h"

#include <algorithm>

#include "platform/top_menu.h"
#include "platform/widgets.h"
#include "screens/menu_look.h"

namespace valcor {

// These strings must match the handler names given to make_toggle and make_slider in
// build_options_scene().
options::options(Scene& scene) : Controller(scene) {
    bind("SwitchSound", [this] { SwitchSound(); });
    bind("SwitchUndo", [this] { SwitchUndo(); });
    bind("SwitchPickup", [this] { SwitchPickup(); });
    bind("SwitchSevens", [this] { SwitchSevens(); });
    bind("CardSpeedChange", [this] { CardSpeedChange(); });
}

// The node lookups come first because load_options() and size_objects() use the pointers without a
// null check.
void options::start() {
    Menu = object("Menu");
    SoundEffects = object("SoundEffects");
    Undo = object("Undo");
    Pickup = object("Pickup");
    Sevens = object("Sevens");
    CardSpeed = object("CardSpeed");
    OptionsPanel = object("OptionsPanel");
    load_options();
    size_objects();
}

void options::update() {
    if (screen_aspect() != aspect) size_objects();
    // While the drop-down is open, back does not leave the screen from here.
    if (back_pressed() && !Menu->visible) load_scene("Menu");
}

// The two arrays are paired by index: entry 2 reads "pickup_on" into pickup_on and its toggle.
// Only a stored 1 means on; other numbers give off.
void options::load_options() {
    const std::pair<Node*, bool*> switches[] = {
        {SoundEffects, &sound_on}, {Undo, &undo_on}, {Pickup, &pickup_on}, {Sevens, &sevens_on}};
    const char* keys[] = {"sound_on", "undo_on", "pickup_on", "sevens_on"};
    for (int i = 0; i < 4; ++i) {
        *switches[i].second = settings().get_int(keys[i]) == 1;
        switches[i].first->toggle->on = *switches[i].second;
    }
    // For example, a stored 150 stays 150 in the field and the label, while the knob stands at
    // 1.0.
    card_speed = settings().get_int("card_speed");
    // A stored value outside 0..100 keeps its number but the knob stays on the track.
    CardSpeed->slider->value = std::clamp(static_cast<float>(card_speed) / 100.0f, 0.0f, 1.0f);
    show_speed();
}

void options::size_objects() {
    aspect = screen_aspect();
    OptionsPanel->size = aspect < 1 ? Vec2{500, 850} : Vec2{900, 900};
}

// The widget is the source here: the field and the stored 1 or 0 are both taken from its state.
void options::store_switch(Node* toggle, bool& field, const char* key) {
    field = toggle->toggle->on;
    settings().set_int(key, field ? 1 : 0);
    settings().flush();
}

void options::SwitchSound() { store_switch(SoundEffects, sound_on, "sound_on"); }
void options::SwitchUndo() { store_switch(Undo, undo_on, "undo_on"); }
void options::SwitchPickup() { store_switch(Pickup, pickup_on, "pickup_on"); }
void options::SwitchSevens() { store_switch(Sevens, sevens_on, "sevens_on"); }

void options::CardSpeedChange() {
    // Truncated, not rounded: a knob just short of the end is 99.
    card_speed = static_cast<int>(CardSpeed->slider->value * 100.0f);
    settings().set_int("card_speed", card_speed);
    settings().flush();
    show_speed();
}

void options::show_speed() {
    if (Node* value = object("SpeedValue")) value->text->text = std::to_string(card_speed);
}

void options::fields(FieldWriter& out) const {
    out.add("aspect", aspect);
    out.add("sound_on", sound_on);
    out.add("undo_on", undo_on);
    out.add("pickup_on", pickup_on);
    out.add("sevens_on", sevens_on);
    out.add("card_speed", card_speed);
    // CardSpeed is null until start() has run, so 0 is reported before that.
    out.add("slider_value", CardSpeed ? CardSpeed->slider->value : 0.0f);
}

void build_options_scene(Scene& scene) {
    Node& root = scene.root();
    build_felt(root);
    Node& panel = make_panel(root, "OptionsPanel", {}, {500, 850}, theme::panel, 28);
    Node& title = make_label(panel, "Title", "Settings", {0, 320}, {300, 56}, 40, theme::gold);
    title.text->bold = true;
    make_image(panel, "TitleIcon", asset_picture("ui/gear.svg"), {-120, 320}, {40, 40});

    struct Row {
        const char* name;
        const char* caption;
        const char* detail;
        const char* handler;
    };
    const Row rows[] = {
        {"SoundEffects", "Sound", "Sound effects and clicks", "SwitchSound"},
        {"Undo", "Undo", "Offer the undo button in a game", "SwitchUndo"},
        {"Pickup", "Pick up by choice", "Take the pile whenever you like", "SwitchPickup"},
        {"Sevens", "Sevens rule", "After a 7, play a 7 or lower", "SwitchSevens"},
    };
    // Rows are 78 high and step by 92, which leaves a gap of 14: y runs 225, 133, 41, -51, above
    // the speed caption at -150.
    float y = 225;
    for (const Row& row : rows) {
        // The band gets the suffix "Row" so that the plain name stays with the toggle that start()
        // looks up.
        Node& band = make_panel(panel, std::string(row.name) + "Row", {0, y}, {420, 78}, Color{255, 255, 255, 16}, 16);
        band.blocks_taps = false;
        Node& caption = make_label(band, "Caption", row.caption, {-55, 14}, {290, 34}, 26, theme::text, Align::Left);
        caption.text->bold = true;
        make_label(band, "Detail", row.detail, {-55, -18}, {290, 26}, 17, theme::text_dim, Align::Left);
        make_toggle(band, row.name, false, row.handler, {160, 0}, {74, 38});
        y -= 92;
    }
    Node& speed = make_label(panel, "SpeedCaption", "Card speed", {-60, -150}, {290, 36}, 26, theme::text, Align::Left);
    speed.text->bold = true;
    make_label(panel, "SpeedValue", "", {165, -150}, {70, 36}, 26, theme::gold, Align::Right);
    // 0.6 is only the starting position; load_options() replaces it with the stored speed.
    make_slider(panel, "CardSpeed", 0.6f, 0, 1, "CardSpeedChange", {0, -200}, {380, 40});
    make_label(panel, "Slow", "Slow", {-160, -238}, {100, 26}, 17, theme::text_dim, Align::Left);
    make_label(panel, "Fast", "Fast", {160, -238}, {100, 26}, 17, theme::text_dim, Align::Right);
    make_icon_button(panel, "BackToMenu", "Main Menu", "ui/back_arrow.svg", "Change_Scene", "Menu", {0, -320},
                     {240, 60}, theme::button, 24)
        .default_button = true;

    Node& drop_down = build_top_menu(root, standard_top_menu_entries());
    scene.add_controller<options>();
    scene.add_controller<TopMenu>(drop_down);
}

}  // namespace valcor
