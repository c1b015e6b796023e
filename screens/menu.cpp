/*
 * Builds the main menu and runs it: starting, resuming or joining games, the sound switch, and the
 * ways to the other screens. build_menu_scene creates the nodes by name, mostly without sizes or
 * places; start() looks the same names up, and size_objects() lays them out from tables indexed by
 * aspect band. Buttons reach the controller through handler names bound in its constructor, so
 * node and handler names must agree on both sides. Saved and online games are records in the
 * settings, which decide whether Resume and Rejoin are shown. A task started with the menu asks
 * the server whether the online game still exists, and lays the menu out again if not.
 */
#include "screens/menu.h"

#include <array>
#include <tuple>

#include "build_settings.h"
#include "online/common/common.h"
#include "platform/http.h"
#include "platform/top_menu.h"
#include "platform/widgets.h"
#include "screens/avatar_holder.h"
#include "screens/menu_look.h"
#include "screens/text_length.h"

namespace valcor {

namespace {

// Aspect bands of the main menu: A below 0.51, B to below 1, C to below 2, D from 2.
int menu_band(float aspect) { return aspect < 0.51f ? 0 : aspect < 1 ? 1 : aspect < 2 ? 2 : 3; }

// Size comes first and place second, the order in which the tables below are written.
struct Box {
    Vec2 size;
    Vec2 at;
};

// Indexed by the result of menu_band(), 0 to 3, so an aspect of 0.46 reads the first entry and
// 1.78 the third. A new band needs an entry in every table.
template <class T>
using PerBand = std::array<T, 4>;

const PerBand<Box> logo{{{{195, 45}, {0, 233}}, {{195, 45}, {0, 233}}, {{325, 75}, {0, 210}}, {{325, 75}, {0, 210}}}};
const PerBand<Box> title{
    {{{120, 175}, {0, 189}}, {{120, 175}, {0, 189}}, {{120, 175}, {0, 171}}, {{120, 175}, {0, 171}}}};
const PerBand<Box> top_bg{
    {{{425, 275}, {0, 238}}, {{625, 275}, {0, 238}}, {{1200, 240}, {0, 195}}, {{1350, 240}, {0, 195}}}};
const PerBand<Box> maker{{{{292, 32}, {0, 120}}, {{292, 32}, {0, 120}}, {{402, 44}, {0, 99}}, {{402, 44}, {0, 99}}}};
const PerBand<Box> mid_bg{
    {{{1625, 220}, {0, 40}}, {{1625, 220}, {0, 40}}, {{1625, 200}, {0, -10}}, {{1625, 200}, {0, -10}}}};
const PerBand<Box> mid2_bg{
    {{{1024, 160}, {0, -150}}, {{1024, 160}, {0, -150}}, {{1625, 125}, {0, -164}}, {{1625, 125}, {0, -164}}}};
const PerBand<Vec2> line2_at{{{0, -72.5f}, {0, -72.5f}, {0, -101}, {0, -101}}};
const PerBand<Vec2> line3_at{{{0, -228}, {0, -228}, {0, -226}, {0, -226}}};
const PerBand<Vec2> howtoplay_at{{{0, 36}, {0, 36}, {-150, -12}, {-150, -12}}};
const PerBand<Vec2> sound_at{{{10, -31}, {10, -31}, {155, -18}, {155, -18}}};
const PerBand<Box> button1{
    {{{90, 33}, {-95, -246}}, {{107, 35}, {-109, -247}}, {{107, 35}, {-109, -245}}, {{107, 35}, {-109, -247}}}};
const PerBand<Box> button2{
    {{{102, 33}, {0, -246}}, {{113, 35}, {0, -247}}, {{113, 35}, {0, -245}}, {{113, 35}, {0, -247}}}};
const PerBand<Box> button3{
    {{{90, 33}, {96, -246}}, {{107, 35}, {110, -247}}, {{107, 35}, {110, -245}}, {{107, 35}, {110, -247}}}};
const PerBand<Vec2> avatar_at{{{27, -25}, {27, -25}, {32, -32}, {35, -35}}};
const PerBand<float> avatar_scale{{0.6f, 0.6f, 0.75f, 0.85f}};
const PerBand<Box> menu_button{{{{40, 40}, {-25, -20}}, {{40, 40}, {-25, -20}}, {{50, 50}, {-30, -25}}, {{50, 50}, {-30, -25}}}};
const PerBand<Vec2> mode_background{{{475, 625}, {525, 625}, {600, 625}, {625, 625}}};
// For one game to go back to. Narrow bands stack the two buttons, 62 units apart for a height of
// 60; wide bands set them side by side at -164 and 164, which leaves 51 units between the 277-wide
// buttons.
const PerBand<Box> newgame_saved{
    {{{230, 60}, {0, -124}}, {{230, 60}, {0, -124}}, {{277, 77}, {-164, -171}}, {{277, 77}, {-164, -171}}}};
const PerBand<Box> resume_saved{
    {{{230, 60}, {0, -186}}, {{230, 60}, {0, -186}}, {{277, 77}, {164, -171}}, {{277, 77}, {164, -171}}}};
// With an online game to go back to as well, Resume and Rejoin share the row the saved game's Resume
// has (beside New Game on a wide screen), each as wide as its caption needs.
const PerBand<Box> resume_beside_online{
    {{{155, 60}, {-127, -186}}, {{155, 60}, {-127, -186}}, {{200, 77}, {-20, -171}}, {{200, 77}, {-20, -171}}}};
// Must be changed together with the Resume table above: in the narrow bands Resume ends at -127 +
// 77.5 = -49.5 and this one starts at 85 - 125 = -40.
const PerBand<Box> online_beside_resume{
    {{{250, 60}, {85, -186}}, {{250, 60}, {85, -186}}, {{280, 77}, {232, -171}}, {{280, 77}, {232, -171}}}};
// In the wide bands three buttons share the row from -372 to 372: New Game ends at -132, Resume
// runs from -120 to 80 and Rejoin starts at 92, which leaves gaps of 12.
const PerBand<Box> newgame_beside_both{
    {{{230, 60}, {0, -124}}, {{230, 60}, {0, -124}}, {{240, 77}, {-252, -171}}, {{240, 77}, {-252, -171}}}};
const PerBand<Box> newgame_alone{
    {{{277, 77}, {0, -155}}, {{277, 77}, {0, -155}}, {{277, 77}, {0, -171}}, {{277, 77}, {0, -171}}}};

// Unscaled side of the avatar button. size_objects() also uses it to find the picture's right
// edge, so the name follows if this changes.
constexpr float avatar_side = 80;
constexpr float caption_size = 26;  // the big buttons' captions
constexpr float menu_name_width = 220;

void place(Node* node, const Box& box) {
    node->size = box.size;
    node->set_local_position(box.at.x, box.at.y);
}

// Moves the node and leaves its size alone, for nodes that get their size when they are built.
void place(Node* node, Vec2 at) { node->set_local_position(at.x, at.y); }

}  // namespace

// The names bound here are those build_menu_scene gives its buttons. OnButton is shared by many of
// them and tells them apart by the action text; the others take no argument.
Menu::Menu(Scene& scene) : Controller(scene) {
    bind("OnButton", [this](const std::string& action) { OnButton(action); });
    bind("Click_Join", [this] { Click_Join(); });
    bind("close_new_game", [this] { close_new_game(); });
    bind("Profile_Click", [this] { Profile_Click(); });
    bind("toggle_sound", [this] { toggle_sound(); });
    bind("close_error", [this] { close_error(); });
}

// All lookups come before size_objects(), which uses nearly every one of these pointers without
// testing it.
void Menu::start() {
    TopMenuBG = object("top-menu-bg");
    MidMenuBG = object("mid-menu-bg");
    MidMenu2BG = object("mid2-menu-bg");
    line2 = object("line2");
    line3 = object("line3");
    BottomMenuBG = object("bottom-menu-bg");
    Logo = object("Logo");
    Valcor = object("Valcor");
    TamberGames = object("Tambergames");
    HowtoPlay = object("howtoplay");
    newgame = object("newgame");
    resume = object("resume");
    resume_online = object("resume_online");
    SoundOn = object("SoundOn");
    OnorOff = object("OnorOff");
    Button1 = object("Button1");
    Button2 = object("Button2");
    Button3 = object("Button3");
    MenuButton = object("MenuButton");
    Avatar = object("Avatar");
    PlayerName = object("PlayerName");
    ErrorPopup = object("ErrorPopup");
    PlayerMode = object("PlayerMode");
    EnterCode = object("EnterCode");
    PlayerModeBackground = object("PlayerModeBackground");

    size_objects();
    // Has to come before sound_on is read, so that a first run starts with the default of 1.
    if (!has_preferences()) set_defaults();
    sound_on = settings().get_int("sound_on");
    SoundOn->toggle->on = sound_on != 0;
    show_sound_icon();
    // "Player" is shown but not stored. The missing key is how go_to_lobby() later knows that no
    // name has been chosen.
    player_name = settings().has("player_name") ? settings().get_text("player_name") : "Player";
    PlayerName->text->text = player_name;
    settings().remove("last_scene");
    settings().flush();
    // Without a record there is nothing to ask about, so no request is sent.
    if (online_game()) start_task(check_online_game());
}

void Menu::update() {
    if (screen_aspect() != aspect) size_objects();
    // One back press undoes one thing, in this order: the error message, the drop-down, the
    // new-game panel, and at last the program itself. An error raised from the panel therefore
    // closes first and leaves the panel open.
    if (!back_pressed()) return;
    const Node* drop_down = object("Menu");
    if (ErrorPopup->visible) {
        ErrorPopup->visible = false;  // an open message goes first, like any open panel
    } else if (drop_down && drop_down->visible) {
        // TopMenu closes it in this same frame.
    } else if (PlayerMode->visible) {
        close_new_game();
    } else {
        platform().system.quit();
    }
}

void Menu::click_sound() const {
    if (sound_on == 1) play("ButtonSound");
}

// Dispatches on the action text given to each button in build_menu_scene. A text that matches no
// branch clicks and does nothing else, so a new button needs a branch here.
void Menu::OnButton(const std::string& action) {
    click_sound();
    if (action == "NewGame") {
        // Opens the panel without leaving the scene; the choice of opponent comes from the buttons
        // on it.
        PlayerMode->visible = true;
    } else if (action == "Play_Computer") {
        PlayerMode->visible = false;
        load_scene("Opponents");
    } else if (action == "Invite_Friend") {
        // The lobby then asks the server for a new code; flushed by whoever writes next.
        settings().remove("game_code");
        // Called after the old code is removed, so a code typed for an earlier game is not taken
        // along as if the player were joining again.
        go_to_lobby();
    } else if (action == "Resume") {
        load_scene("Table");
    } else if (action == "Resume_Online") {
        resume_online_game();
    } else if (action == "HowtoPlay") {
        load_scene("Howtoplay");
    } else if (action == "Options") {
        load_scene("Options");
    } else if (action == "Stats") {
        load_scene("Stats");
    } else if (action == "Rate") {
        platform().system.open_url(build::store_link);
    }
}

// The lobby is never entered without a name.
void Menu::go_to_lobby() {
    // A player without a name goes to the profile screen instead. A game code stored by
    // Click_Join() stays in the settings meanwhile.
    if (!settings().has("player_name")) {
        load_scene("Profile");
        return;
    }
    PlayerMode->visible = false;
    load_scene("Friends");
}

void Menu::Click_Join() {
    click_sound();
    const std::string code = EnterCode->input->text;
    // Counts characters rather than bytes, so a letter stored as two bytes still counts as one of
    // the five. An empty field is ignored without a message, and any other length shows the error.
    if (utf8_length(code) == 5) {
        settings().set_text("game_code", code);
        // Flushed before the scene changes, since the code travels to the next screen through the
        // settings and not as an argument.
        settings().flush();
        go_to_lobby();
    } else if (!code.empty()) {
        show_error();
    }
}

void Menu::show_error() {
    ErrorPopup->visible = true;
    // The message is raised from the new-game panel, so it is moved to the end of the siblings to
    // lie over that panel.
    ErrorPopup->set_as_last_sibling();
}

void Menu::close_error() {
    click_sound();
    ErrorPopup->visible = false;
}

// Shared by the close button and the back press; neither plays the click sound.
void Menu::close_new_game() { PlayerMode->visible = false; }

void Menu::Profile_Click() {
    click_sound();
    load_scene("Profile");
}

void Menu::toggle_sound() {
    // The toggle already holds its new state when this runs. Switching on plays the click at once
    // to let the player hear it, while switching off stays silent.
    if (SoundOn->toggle->on) {
        sound_on = 1;
        play("ButtonSound");
        settings().set_int("sound_on", 1);
    } else {
        sound_on = 0;
        settings().set_int("sound_on", 0);
    }
    settings().flush();
    show_sound_icon();
}

void Menu::show_sound_icon() {
    if (Node* icon = OnorOff->find("Icon"))
        icon->picture = asset_picture(SoundOn->toggle->on ? "ui/sound_on.svg" : "ui/sound_off.svg");
}

bool Menu::has_preferences() const {
    const SettingsStore& store = settings();
    // One missing key of the four is enough to make start() call set_defaults().
    return store.has("sound_on") && store.has("card_speed") && store.has("pickup_on") && store.has("sevens_on");
}

void Menu::set_defaults() {
    SettingsStore& store = settings();
    // The first three keep a value that is already stored. pickup_on and sevens_on are written
    // whatever was there before.
    if (!store.has("sound_on")) store.set_int("sound_on", 1);
    if (!store.has("card_speed")) store.set_int("card_speed", 60);
    if (!store.has("undo_on")) store.set_int("undo_on", 1);
    store.set_int("pickup_on", 1);
    store.set_int("sevens_on", 0);
    store.flush();
}

// The record's text is the only sign of a saved game: empty means none, and Resume is hidden.
bool Menu::resume_game() const { return !settings().get_text("current_game").empty(); }

bool Menu::online_game() const { return !settings().get_text("online_game").empty(); }

// The way back is offered while the server holds the game: one it no longer knows is forgotten. The
// question changes nothing on the server (an ended game still shows its end on the table).
Task Menu::check_online_game() {
    // Read before the wait and kept in the coroutine, so the log line below names the game that
    // was asked about.
    const int game_id = Common::get_xml_int(settings().get_text("online_game"), "game_id");
    // The local pointer holds the call across the wait; the response is read from it afterwards.
    HttpCallPtr call = platform().http.get(
        Common::request_url(platform().server_url, "get_game.php", Common::element("game_id", game_id)));
    // The menu stays usable while the answer is on its way, with Rejoin shown on the strength of
    // the local record.
    co_await until_done(*call);
    if (!call->response.ok) co_return;  // no answer: the entry stays, the table will ask again
    // "0" stands for no error, so the server still has the game and the record stays. Any other
    // value in an answer that arrived drops the record.
    if (Common::get_xml_data(call->response.body, "error") == "0") co_return;
    log("the server no longer holds online game " + std::to_string(game_id));
    settings().remove("online_game");
    settings().flush();
    // Hides Rejoin and closes the gap it leaves. With a saved game in a wide band, New Game goes
    // from 240 wide at -252 back to 277 wide at -164.
    size_objects();
}

// The online table comes back to the game the record names; it asks the server how the game stands.
void Menu::resume_online_game() {
    const std::string record = settings().get_text("online_game");
    // The record may have been dropped by check_online_game(), so it is read again here rather
    // than trusting that the button was visible.
    if (record.empty()) return;
    // The table scene gets the game, the player's id and the opponent's name through these keys,
    // so they are written and flushed before it loads. The record itself stays, and the menu can
    // offer the game again.
    settings().set_int("game_id", Common::get_xml_int(record, "game_id"));
    settings().set_int("MyID", Common::get_xml_int(record, "my_id"));
    settings().set_text("opponent", Common::get_xml_data(record, "opponent"));
    settings().flush();
    load_scene("FriendsTable");
}

void Menu::size_objects() {
    // Stored first, as update() compares against it and would otherwise lay the menu out again
    // each frame.
    aspect = screen_aspect();
    log("ASPECT: " + std::to_string(aspect));
    // The one size computed from the aspect rather than read from a table: an aspect of 2 gives a
    // width of 3250.
    BottomMenuBG->size = {aspect * 1625, 100};
    const int band = menu_band(aspect);
    place(Logo, logo[band]);
    place(Valcor, title[band]);
    place(TopMenuBG, top_bg[band]);
    place(TamberGames, maker[band]);
    place(MidMenuBG, mid_bg[band]);
    place(line2, line2_at[band]);
    place(MidMenu2BG, mid2_bg[band]);
    place(line3, line3_at[band]);
    place(HowtoPlay, howtoplay_at[band]);
    place(SoundOn, sound_at[band]);
    place(Button1, button1[band]);
    place(Button2, button2[band]);
    place(Button3, button3[band]);
    // The avatar, the menu button and the name are placed relative to their anchors, so they use
    // the anchored position and not place().
    Avatar->set_anchored_position(avatar_at[band]);
    Avatar->scale = avatar_scale[band];
    MenuButton->size = menu_button[band].size;
    MenuButton->set_anchored_position(menu_button[band].at);
    if (Node* icon = MenuButton->find("Icon")) icon->size = {MenuButton->size.x * 0.88f, MenuButton->size.y * 0.88f};
    PlayerModeBackground->size = mode_background[band];
    // Leaves a 20-unit border on each side of the frame, so a 475 by 625 background holds a frame
    // of 435 by 585.
    if (Node* frame = PlayerModeBackground->find("Frame")) frame->size = {mode_background[band].x - 40, mode_background[band].y - 40};
    const bool saved = resume_game(), online = online_game();
    // Three layouts: both games, one of them, or none. With one, Resume and Rejoin use the same
    // box, since the other is hidden just below.
    if (saved && online) {
        place(newgame, newgame_beside_both[band]);
        place(resume, resume_beside_online[band]);
        place(resume_online, online_beside_resume[band]);
    } else if (saved || online) {
        place(newgame, newgame_saved[band]);
        place(saved ? resume : resume_online, resume_saved[band]);
    } else {
        place(newgame, newgame_alone[band]);
    }
    resume->visible = saved;
    resume_online->visible = online;
    // Comes after the placing above, which has just changed the buttons' sizes.
    for (Node* button : {newgame, resume, resume_online}) fit_icon_button(*button, caption_size);
    // The name stands just right of the picture, whatever its scale.
    const float avatar_right = Avatar->anchored_position().x + avatar_side * Avatar->scale / 2;
    // The position is the label's centre, hence half its width. In the first band the picture ends
    // at 27 + 80 * 0.6 / 2 = 51, so the text starts at 61 and the centre is 171.
    PlayerName->set_anchored_position(avatar_right + 10 + menu_name_width / 2, Avatar->anchored_position().y);
}

void Menu::fields(FieldWriter& out) const {
    out.add("aspect", aspect);
    out.add("sound_on", sound_on);
    out.add("player_name", player_name);
    // The null tests cover a call made before start() has looked the nodes up.
    out.add("new_game_panel", PlayerMode && PlayerMode->visible);
    out.add("error_shown", ErrorPopup && ErrorPopup->visible);
    out.add("resume_shown", resume && resume->visible);
    out.add("resume_online_shown", resume_online && resume_online->visible);
    if (avatar_holder) out.add("current_index", avatar_holder->current_index);
}

void build_menu_scene(Scene& scene) {
    Node& root = scene.root();
    build_felt(root);

    // The bands keep their places, drawn as nothing: one felt runs under the whole screen, seamless.
    for (const char* band : {"mid-menu-bg", "mid2-menu-bg", "bottom-menu-bg", "top-menu-bg"}) {
        Node& node = make_panel(root, band, {}, {}, theme::panel, 0);
        node.fill.reset();
        // These panels span wide parts of the screen, so they must let taps through to whatever
        // lies beneath them.
        node.blocks_taps = false;
    }
    // The only band placed here, because size_objects() sets its size but not its position.
    root.find("bottom-menu-bg")->set_local_position(0, -246);
    make_image(root, "Valcor", asset_picture("ui/title.svg"), {}, {});
    make_image(root, "Logo", asset_picture("ui/logo.svg"), {}, {});
    make_image(root, "Tambergames", asset_picture("ui/tambergames.svg"), {}, {});
    for (const char* line : {"line2", "line3"}) {
        // The size is given here because the layout later moves these lines without resizing them.
        Node& node = make_node(root, line, {}, {420, 2});
        node.fill = Color{236, 190, 74, 150};
    }

    make_icon_button(root, "howtoplay", "How to Play", "ui/book.svg", "OnButton", "HowtoPlay", {}, {240, 56},
                     theme::button, 24);
    Node& sound = make_toggle(root, "SoundOn", true, "toggle_sound", {});
    // Label and icon hang under the toggle, so they move with it. show_sound_icon() finds the
    // picture as "Icon" under this label, which ties both names together.
    Node& label = make_label(sound, "OnorOff", "Sound", {-80, 0}, {90, 36}, 24, theme::text, Align::Left);
    make_image(label, "Icon", asset_picture("ui/sound_on.svg"), {-62, 0}, {32, 32});

    make_icon_button(root, "newgame", "New Game", "ui/plus.svg", "OnButton", "NewGame", {}, {277, 77},
                     theme::button_warm, caption_size)
        .default_button = true;
    make_icon_button(root, "resume", "Resume", "ui/play.svg", "OnButton", "Resume", {}, {230, 60}, theme::button,
                     caption_size);
    make_icon_button(root, "resume_online", "Rejoin Game", "ui/share.svg", "OnButton", "Resume_Online", {}, {230, 60},
                     theme::button, caption_size);
    // Sized by band later; rounded now, so the three stand apart as buttons rather than one strip.
    for (auto [name, caption, target] : {std::tuple{"Button1", "Settings", "Options"}, {"Button2", "Statistics", "Stats"},
                                         {"Button3", "Rate", "Rate"}})
        make_button(root, name, caption, "OnButton", target, {}, {}, theme::button, 18).corner_radius = 10;

    Node& avatar = make_button(root, "Avatar", "", "Profile_Click", "", {}, {avatar_side, avatar_side}, theme::panel_solid);
    // Anchored to the top left corner, so the offsets in avatar_at run right and down from there,
    // and the avatar keeps to the corner at any aspect.
    avatar.anchor = {0, 1};
    // Half the side makes the square button a circle.
    avatar.corner_radius = avatar_side / 2;
    // Created empty; AvatarHolder is given this node at the end. It is 8 units smaller than the
    // button, which leaves a rim of 4.
    Node& picture = make_image(avatar, "Picture", nullptr, {}, {avatar_side - 8, avatar_side - 8});
    Node& name = make_label(root, "PlayerName", "Player", {}, {menu_name_width, 32}, 22, theme::text, Align::Left);
    name.anchor = {0, 1};
    name.text->bold = true;

    // The new-game panel: against the computer, invite a friend, or join a friend's game by code.
    Node& mode = make_panel(root, "PlayerMode", {}, {6000, 6000}, Color{0, 0, 0, 120}, 0);
    mode.visible = false;
    // Sized for the first band; size_objects() resizes this node and its "Frame" child, while the
    // buttons on it keep the places given here.
    Node& background = make_node(mode, "PlayerModeBackground", {}, {475, 625});
    make_panel(background, "Frame", {}, {435, 585}, theme::panel_solid, 22);
    Node& heading = make_label(background, "Title", "New Game", {0, 240}, {300, 50}, 36, theme::gold);
    heading.text->bold = true;
    Node& close = make_button(background, "CloseNewGame", "", "close_new_game", "", {175, 248}, {50, 50}, theme::panel);
    make_image(close, "Icon", asset_picture("ui/close.svg"), {}, {30, 30});
    make_icon_button(background, "PlayComputer", "Play the Computer", "ui/person.svg", "OnButton", "Play_Computer",
                     {0, 150}, {340, 66}, theme::button_warm, 24);
    make_icon_button(background, "InviteFriend", "Invite a Friend", "ui/share.svg", "OnButton", "Invite_Friend",
                     {0, 65}, {340, 66}, theme::button, 24);
    Node& split = make_node(background, "Separator", {0, 5}, {340, 2});
    split.fill = Color{236, 190, 74, 120};
    make_label(background, "JoinCaption", "Join a friend's game", {0, -40}, {340, 36}, 24, theme::text);
    make_label(background, "JoinHint", "Type the 5-character game code", {0, -75}, {340, 28}, 18, theme::text_dim);
    // Click_Join() reads the typed text from this node, which start() finds by its name.
    Node& code = make_input(background, "EnterCode", "Game code", "", {0, -130}, {240, 56}, 16);
    code.input->placeholder = "Game code";
    make_icon_button(background, "Join", "Join", "ui/check.svg", "Click_Join", "", {0, -215}, {200, 62},
                     theme::button_warm, 26)
        .default_button = true;

    build_message_popup(root, "ErrorPopup", "ErrorMessage",
                        "A game code has 5 characters. Please check the code and try again.", "close_error");

    Node& drop_down = build_top_menu(root, standard_top_menu_entries());

    Menu& menu = scene.add_controller<Menu>();
    AvatarHolder& holder = scene.add_controller<AvatarHolder>(picture, builtin_avatars());
    // Set by hand because the holder is created after the menu; fields() tests the pointer before
    // using it.
    menu.avatar_holder = &holder;
    // Works on the same drop-down that Menu::update() looks up as "Menu", and takes the back press
    // that the menu leaves alone while it is open.
    scene.add_controller<TopMenu>(drop_down);
}

}  // namespace valcor
