/*
 * Builds and runs the screen where one opponent is picked for a game. The scene builder names a
 * button node after each persona in the roster; start looks those nodes up again by name and wraps
 * them in objects that hold their selected state. A tap changes the selection and then lays the
 * screen out again, because the places of the Back and Continue buttons depend on it. Continue
 * stores the chosen name in the settings before it loads the table.
 */
#include "screens/opponents.h"

#include <algorithm>
#include <array>

#include "core/persona_roster.h"
#include "platform/top_menu.h"
#include "platform/widgets.h"
#include "screens/avatar_holder.h"
#include "screens/menu_look.h"
#include "screens/persona_pictures.h"

namespace valcor {

namespace {

// Bands of the chooser: A below 0.51, B to below 0.58, C to below 0.8, D from 0.8.
int chooser_band(float aspect) { return aspect < 0.51f ? 0 : aspect < 0.58f ? 1 : aspect < 0.8f ? 2 : 3; }

// Layout numbers for one range of screen shapes. Positions of buttons and grid cells are centres;
// first_x and first_y place the top left cell, and spacing is the step between cell centres.
struct ChooserBand {
    Vec2 avatar;
    float avatar_scale;
    Vec2 panel_size, panel_at;
    float header_font;
    // Back and Continue share buttons_alone while nothing is selected, which works because
    // Continue is hidden then.
    Vec2 back_selected, continue_selected, buttons_alone;
    int columns;
    float first_x, first_y, spacing, button;
};

// The rows are indexed by chooser_band, so their order must follow its results 0 to 3. An aspect
// of 0.56, for example, gives 1 and uses the second row.
const std::array<ChooserBand, 4> bands{{
    {{60, -55}, 0.8f, {475, 825}, {0, -15}, 38, {-115, -340}, {85, -340}, {0, -340}, 3, -145, 230, 145, 140},
    {{60, -50}, 0.8f, {550, 875}, {0, -35}, 38, {-115, -365}, {85, -365}, {0, -365}, 3, -155, 235, 155, 150},
    {{60, -50}, 0.75f, {600, 900}, {0, -35}, 40, {-115, -375}, {85, -375}, {0, -375}, 3, -160, 245, 160, 155},
    {{80, -75}, 1.25f, {900, 900}, {0, 0}, 42, {-120, -350}, {105, -350}, {0, -350}, 4, -295, 215, 195, 185},
}};
constexpr Vec2 menu_button_at{-55, -50};
constexpr float avatar_side = 100;

// An SVG stroke is centred on the edge of its shape, so the 12 units left around the rectangle
// must cover half the stroke width: a stroke of 10 reaches from 7 to 193 within the 200 unit box.
PicturePtr frame_picture(const char* fill, const char* stroke, int stroke_width) {
    return Picture::svg(std::string("<svg xmlns='http://www.w3.org/2000/svg' width='200' height='200' viewBox='0 0 200 200'>") +
                        "<rect x='12' y='12' width='176' height='176' rx='24' fill='" + fill + "' stroke='" + stroke +
                        "' stroke-width='" + std::to_string(stroke_width) + "'/></svg>");
}

}  // namespace

// Keeps a pointer to the node without owning it, so the node must outlive this object.
OpponentButton::OpponentButton(Node& node, std::string name, PicturePtr default_image, PicturePtr selected_image)
    : Image(&node), defaultImage(std::move(default_image)), selectedImage(std::move(selected_image)),
      opponent_name(std::move(name)) {
    Image->picture = defaultImage;
}

// Changes this button alone. The caller must update selected_opponents to match, since Continue
// and the layout go by that list.
void OpponentButton::Select() {
    selected = true;
    Image->picture = selectedImage;
    if (Node* mark = Image->find("Check")) mark->visible = true;
}

void OpponentButton::DeSelect() {
    selected = false;
    Image->picture = defaultImage;
    if (Node* mark = Image->find("Check")) mark->visible = false;
}

// Sizes the parts in proportion to the button, as the builder leaves them at zero size. A side of
// 150 gives a face of 90 raised by 13.5, a caption of size 20.25 centred 48 below the middle, and
// a check mark of 33 at (45, 45).
void OpponentButton::fit(float side) {
    if (Node* face = Image->find("Face")) {
        face->size = {side * 0.6f, side * 0.6f};
        face->set_local_position(0, side * 0.09f);
    }
    if (Node* caption = Image->find("Caption")) {
        caption->size = {side * 0.9f, side * 0.2f};
        caption->set_local_position(0, -side * 0.32f);
        caption->text->font_size = side * 0.135f;
    }
    if (Node* mark = Image->find("Check")) {
        mark->size = {side * 0.22f, side * 0.22f};
        mark->set_local_position(side * 0.3f, side * 0.3f);
    }
}

Opponents::Opponents(Scene& scene, SpriteHolder personas) : Controller(scene), AIAvatars(std::move(personas)) {
    // The button's argument is the persona's name, which is also its node's name, so the text
    // leads back to the node.
    bind("OnButton", [this](const std::string& name) {
        for (Node* character : Characters)
            if (character->name == name) OnButton(character);
    });
    bind("Click_Profile", [this] { Click_Profile(); });
    bind("Back", [this] { Back(); });
    bind("Continue", [this] { Continue(); });
}

void Opponents::start() {
    OpponentsPanel = object("OpponentsPanel");
    Menu = object("Menu");
    HeaderText = object("HeaderText");
    Avatar = object("Avatar");
    PlayerName = object("PlayerName");
    BackButton = object("BackButton");
    ContinueButton = object("ContinueButton");
    MenuButton = object("MenuButton");
    const PicturePtr plain = frame_picture("#1c2c55", "#4a8ee6", 4);
    const PicturePtr chosen = frame_picture("#2c4478", "#ecbe4a", 10);
    Characters.clear();
    buttons_.clear();
    for (const auto& persona : persona_roster) {
        Node* node = object(std::string(persona.name));
        // A persona without a node in the scene is left out of the grid.
        if (!node) continue;
        Characters.push_back(node);
        buttons_.push_back(std::make_unique<OpponentButton>(*node, std::string(persona.name), plain, chosen));
        // A picture index past the end of the sprites leaves the face without a picture. The lower
        // end is not tested, so the roster must not hold negative indexes.
        if (Node* face = node->find("Face"); face && persona.picture < static_cast<int>(AIAvatars.Sprites.size()))
            face->picture = AIAvatars.Sprites[persona.picture];
    }

    // The selection is emptied before size_objects runs, so Back gets its place for no selection.
    selected_opponents.clear();
    ContinueButton->visible = false;
    size_objects();
    button_clicked = false;
    // With the setting absent, the sound counts as off.
    sound_on = settings().has("sound_on") && settings().get_int("sound_on") == 1;
    player_name = settings().has("player_name") ? settings().get_text("player_name") : "Player";
    PlayerName->text->text = player_name;
}

void Opponents::update() {
    // A back press does not leave the screen while the Menu node is showing.
    if (back_pressed() && !Menu->visible) load_scene("Menu");
    if (screen_aspect() != aspect) size_objects();
}

// Returns null for a node that has no button here.
OpponentButton* Opponents::button_of(const Node* node) const {
    for (const auto& button : buttons_)
        if (button->Image == node) return button.get();
    return nullptr;
}

void Opponents::click_sound() const {
    if (sound_on) play("ButtonSound");
}

// Keeps at most one opponent selected. Tapping the selected one clears it; with A selected, a tap
// on B first removes A and then adds B, so the list goes from one entry through none to one again.
void Opponents::OnButton(Node* clickedCharacter) {
    OpponentButton* clicked = button_of(clickedCharacter);
    if (!clicked) return;
    if (clicked->selected) {
        clicked->DeSelect();
        std::erase(selected_opponents, clickedCharacter);
    } else {
        // The pointer is passed by value, so it stays usable when the callee erases that entry
        // from the list.
        if (selected_opponents.size() == 1) unSelectfirst(selected_opponents.front());
        clicked->Select();
        selected_opponents.push_back(clickedCharacter);
    }
    ContinueButton->visible = selected_opponents.size() == 1;
    // Must follow the change of selection: Back moves aside when Continue appears and returns to
    // the middle when it goes.
    size_objects();
    click_sound();
}

void Opponents::unSelectfirst(Node* unselectCharacter) {
    if (OpponentButton* button = button_of(unselectCharacter)) button->DeSelect();
    std::erase(selected_opponents, unselectCharacter);
}

void Opponents::Continue() {
    // The flag makes a second tap do nothing while the table loads; start clears it again.
    if (button_clicked || selected_opponents.size() != 1) return;
    button_clicked = true;
    click_sound();
    // This is not null, because OnButton adds a node to the list after finding its button.
    const OpponentButton* chosen = button_of(selected_opponents.front());
    // Replaces the stored game with one that holds the opponent's name and nothing else.
    settings().set_text("current_game", "<opponent>" + chosen->opponent_name + "</opponent>\n");
    settings().flush();
    load_scene("Table");
}

void Opponents::Back() {
    click_sound();
    load_scene("Menu");
}

// The selection is not stored, so start begins with none when this screen is opened again.
void Opponents::Click_Profile() {
    settings().set_text("last_scene", "Opponents");
    settings().flush();
    load_scene("Profile");
}

namespace {
constexpr float grid_margin = 16;
}

// Lays out the whole screen from the current aspect and selection. It follows the node pointers
// unchecked, so start has to find the nodes first.
void Opponents::size_objects() {
    aspect = screen_aspect();
    const ChooserBand& band = bands[chooser_band(aspect)];
    const bool one_selected = selected_opponents.size() == 1;
    MenuButton->set_anchored_position(menu_button_at);
    Avatar->set_anchored_position(band.avatar);
    Avatar->scale = band.avatar_scale;
    OpponentsPanel->size = band.panel_size;
    OpponentsPanel->set_local_position(band.panel_at.x, band.panel_at.y);
    HeaderText->text->font_size = band.header_font;
    const Vec2 back = one_selected ? band.back_selected : band.buttons_alone;
    const Vec2 next = one_selected ? band.continue_selected : band.buttons_alone;
    BackButton->set_local_position(back.x, back.y);
    ContinueButton->set_local_position(next.x, next.y);

    // Hidden buttons leave no gap: the next shown one takes the cell.
    int count = 0, row = -1;
    for (Node* character : Characters) {
        // count grows for visible buttons alone. In the second band the fifth of them has count 4,
        // so column 1 and row 1, which puts it at x = -155 + 155 = 0 and y = 235 - 155 = 80.
        if (!character->visible) continue;
        const int column = count % band.columns;
        if (column == 0) ++row;
        character->set_local_position(band.first_x + band.spacing * column, band.first_y - band.spacing * row, 0);
        character->size = {band.button, band.button};
        if (OpponentButton* button = button_of(character)) button->fit(band.button);
        ++count;
    }
    // The grid keeps a margin from the screen's sides: where the band's cells would reach them,
    // the panel that holds them is drawn a little smaller about its centre.
    const float grid_width = 2 * (std::abs(band.first_x) + band.button / 2);
    const float room = platform().screen.canvas_size().x - 2 * grid_margin;
    // The second band's grid is 2 * (155 + 75) = 460 wide. On a canvas 400 wide the room is 368,
    // so the scale is 0.8; a wider room leaves it at 1.
    OpponentsPanel->scale = std::min(1.0f, room / grid_width);
    // Beside the picture where there is room; under it in portrait, where the header needs the row.
    const float half = avatar_side * band.avatar_scale / 2;
    if (aspect >= 0.8f) {
        PlayerName->size = {200, 32};
        PlayerName->text->align = Align::Left;
        PlayerName->text->font_size = 24;
        // The added 100 is half the label's width, so its left edge starts 8 past the picture.
        // Here that is 80 + 62.5 + 8 + 100 = 250.5 for the centre.
        PlayerName->set_anchored_position(band.avatar.x + half + 8 + 100, band.avatar.y);
    } else {
        PlayerName->size = {120, 22};
        PlayerName->text->align = Align::Center;
        PlayerName->text->font_size = 16;
        PlayerName->set_anchored_position(band.avatar.x, band.avatar.y - half - 12);
    }
}

void Opponents::fields(FieldWriter& out) const {
    out.add("aspect", aspect);
    out.add("sound_on", sound_on);
    out.add("button_clicked", button_clicked);
    out.add("player_name", player_name);
    std::string selected;
    for (const Node* node : selected_opponents)
        if (const OpponentButton* button = button_of(node)) selected += (selected.empty() ? "" : ",") + button->opponent_name;
    out.add("selected", selected);
    out.add("selected_count", static_cast<int>(selected_opponents.size()));
    // The null test lets the fields be read before start has looked up the button.
    out.add("continue_shown", ContinueButton && ContinueButton->visible);
    if (avatar_holder) out.add("current_index", avatar_holder->current_index);
}

void build_opponents_scene(Scene& scene) {
    Node& root = scene.root();
    build_felt(root);
    // The panel holds the grid and draws nothing: the felt runs under the whole screen, seamless.
    Node& panel = make_panel(root, "OpponentsPanel", {}, {550, 875}, theme::panel, 28);
    panel.fill.reset();
    // The panel is undrawn and lets taps through, so it serves just to move and scale the grid as
    // one.
    panel.blocks_taps = false;
    for (const auto& persona : persona_roster) {
        const std::string name(persona.name);
        Node& button = make_node(panel, name, {}, {150, 150});
        // Node name and argument must stay equal, as the OnButton binding compares them.
        button.button = ButtonPart{"OnButton", name};
        make_image(button, "Face", nullptr, {}, {});
        make_label(button, "Caption", name, {}, {}, 20, theme::text).text->bold = true;
        Node& mark = make_image(button, "Check", asset_picture("ui/check.svg"), {}, {});
        mark.visible = false;
    }
    Node& header = make_label(root, "HeaderText", "Opponents", {0, 350}, {300, 56}, 38, theme::gold);
    header.text->bold = true;

    make_icon_button(root, "BackButton", "Back", "ui/back_arrow.svg", "Back", "", {}, {170, 52}, theme::button, 24);
    make_icon_button(root, "ContinueButton", "Play", "ui/play.svg", "Continue", "", {}, {170, 52}, theme::button_warm, 24)
        .default_button = true;

    Node& avatar = make_button(root, "Avatar", "", "Click_Profile", "", {}, {avatar_side, avatar_side}, theme::panel_solid);
    // Anchored to the top left corner like the name label below, so the layout can place both from
    // the same band.avatar offset.
    avatar.anchor = {0, 1};
    avatar.corner_radius = avatar_side / 2;
    Node& picture = make_image(avatar, "Picture", nullptr, {}, {avatar_side - 8, avatar_side - 8});
    Node& name = make_label(root, "PlayerName", "Player", {}, {200, 32}, 24, theme::text, Align::Left);
    name.anchor = {0, 1};
    name.text->bold = true;

    Node& drop_down = build_top_menu(root, standard_top_menu_entries());

    // The controllers come after the nodes they work on, and the holder takes the picture node
    // built above.
    Opponents& chooser = scene.add_controller<Opponents>(persona_pictures());
    AvatarHolder& holder = scene.add_controller<AvatarHolder>(picture, builtin_avatars());
    chooser.avatar_holder = &holder;
    scene.add_controller<TopMenu>(drop_down);
}

}  // namespace valcor
