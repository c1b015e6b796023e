/*
 * Drives the menu through the ScreenTest fixture and checks what it stores, where its buttons lead
 * and how it lays itself out. A test fills the store first, because the menu reads it on opening,
 * then opens the scene, acts on its nodes and compares store, sounds, nodes and scene name. The
 * parameterised suites keep their expectations in rows, so one test body serves the whole table.
 * Positions are exact canvas values and change together with the layout code.
 */
#include <cmath>
#include <optional>

#include "build_settings.h"
#include "screens/menu.h"
#include "tests/screens/screen_fixture.h"

namespace valcor::test {
namespace {

// The integer settings in the store just before the menu opens and just after.
struct DefaultsCase {
    const char* what;
    std::map<std::string, int> before;
    std::map<std::string, int> after;
};

class MenuDefaults : public ScreenTest, public ::testing::WithParamInterface<DefaultsCase> {};

// The whole map is compared, so a key the menu adds without need fails as surely as one it
// forgets.
TEST_P(MenuDefaults, WritesWhatIsMissingOnStart) {
    store.ints = GetParam().before;
    open("Menu");
    EXPECT_EQ(store.ints, GetParam().after);
    // Indexing the map would insert a missing key as 0, so this comes after the comparison above.
    EXPECT_EQ(node("SoundOn").toggle->on, store.ints["sound_on"] != 0);
    EXPECT_EQ(node("PlayerName").text->text, "Player");
}

// Tests are named by index, since gtest names allow only letters, digits and underscores and a
// label such as "no undo_on" has a space.
INSTANTIATE_TEST_SUITE_P(
    Cases, MenuDefaults,
    ::testing::Values(
        DefaultsCase{"empty store", {}, {{"sound_on", 1}, {"card_speed", 60}, {"undo_on", 1}, {"pickup_on", 1}, {"sevens_on", 0}}},
        // Without pickup_on the defaults run: the two rules are reset, kept values stay.
        DefaultsCase{"no pickup_on",
                     {{"sound_on", 0}, {"card_speed", 20}, {"sevens_on", 1}},
                     {{"sound_on", 0}, {"card_speed", 20}, {"undo_on", 1}, {"pickup_on", 1}, {"sevens_on", 0}}},
        // undo_on is not among the four keys: nothing runs, the game reads undo as off.
        DefaultsCase{"no undo_on",
                     {{"sound_on", 1}, {"card_speed", 5}, {"pickup_on", 0}, {"sevens_on", 1}},
                     {{"sound_on", 1}, {"card_speed", 5}, {"pickup_on", 0}, {"sevens_on", 1}}}),
    [](const auto& info) { return std::to_string(info.index); });

// One typed code and its outcome. A scene of "Menu" means that the join did not go ahead.
struct CodeCase {
    const char* code;
    bool has_name;
    bool error;
    const char* scene;
};

class MenuJoin : public ScreenTest, public ::testing::WithParamInterface<CodeCase> {};

// The error popup and the move to another scene are checked apart, because an empty code causes
// neither.
TEST_P(MenuJoin, AcceptsExactlyFiveCharacters) {
    const CodeCase& c = GetParam();
    if (c.has_name) store.texts["player_name"] = "Ann";
    Scene& scene = open("Menu");
    press("OnButton", "NewGame");
    scene.type_text(node("EnterCode"), c.code);
    press("Click_Join");
    EXPECT_EQ(node("ErrorPopup").visible, c.error);
    // Leaving the menu and storing the code go together, even when the player is sent to Profile
    // for a name first. The expectation is therefore derived from the scene and not kept as
    // another column.
    const bool stored = std::string(c.scene) != "Menu";
    // count() looks without inserting, while operator[] would create the very key being tested
    // for.
    EXPECT_EQ(store.texts.count("game_code"), stored ? 1u : 0u);
    if (stored) {
        EXPECT_EQ(store.texts["game_code"], c.code);
    }
    EXPECT_EQ(scene_name(), c.scene);
}

// Four and six characters raise the error and stay. Five go to Friends when a name is known and to
// Profile when it is not. The empty code stays without an error.
INSTANTIATE_TEST_SUITE_P(Cases, MenuJoin,
                         ::testing::Values(CodeCase{"ABCD", true, true, "Menu"}, CodeCase{"AB3DE", true, false, "Friends"},
                                           CodeCase{"AB3DE", false, false, "Profile"},
                                           CodeCase{"ABCDEF", true, true, "Menu"}, CodeCase{"", true, false, "Menu"},
                                           // Characters, not bytes: five Greek letters are ten bytes.
                                           CodeCase{"\u0391\u0392\u0393\u0394\u0395", true, false, "Friends"}),
                         [](const auto& info) { return std::to_string(info.index); });

// An argument for OnButton, the scene it ends in, and whether the PlayerMode panel is still open
// after it.
struct ActionCase {
    const char* action;
    const char* scene;
    bool panel_shown;
    bool has_name;
};

class MenuActions : public ScreenTest, public ::testing::WithParamInterface<ActionCase> {};

TEST_P(MenuActions, EachEntryLeadsWhereItSays) {
    const ActionCase& c = GetParam();
    if (c.has_name) store.texts["player_name"] = "Ann";
    store.texts["game_code"] = "OLDCD";
    open("Menu");
    // Opens the panel first, so panel_shown tells whether the second press closes it. Pressing
    // NewGame again leaves it open.
    press("OnButton", "NewGame");
    press("OnButton", c.action);
    EXPECT_EQ(node("PlayerMode").visible, c.panel_shown);
    EXPECT_EQ(scene_name(), c.scene);
    // Every entry clicks while sound is on (the first press opened the panel).
    EXPECT_EQ(test.audio.played, (std::vector<std::string>{"ButtonSound", "ButtonSound"}));
}

// Invite_Friend appears twice because the name decides its way: with one it closes the panel and
// goes to Friends, without one it leaves the panel open and goes to Profile. An unknown argument
// still clicks but leads nowhere.
INSTANTIATE_TEST_SUITE_P(Cases, MenuActions,
                         ::testing::Values(ActionCase{"NewGame", "Menu", true, true},
                                           ActionCase{"Play_Computer", "Opponents", false, true},
                                           ActionCase{"Invite_Friend", "Friends", false, true},
                                           ActionCase{"Invite_Friend", "Profile", true, false},
                                           ActionCase{"Resume", "Table", true, true},
                                           ActionCase{"HowtoPlay", "Howtoplay", true, true},
                                           ActionCase{"Options", "Options", true, true},
                                           ActionCase{"Stats", "Stats", true, true},
                                           ActionCase{"Rate", "Menu", true, true},
                                           ActionCase{"Nonsense", "Menu", true, true}),
                         [](const auto& info) { return std::to_string(info.index); });

// An old code must go when a new invitation starts, or the next lobby could take it for its own.
// The exact vector also proves that the store link is opened once.
TEST_F(ScreenTest, MenuInviteForgetsAnEarlierCodeAndRateOpensTheStore) {
    store.texts["player_name"] = "Ann";
    store.texts["game_code"] = "OLDCD";
    open("Menu");
    press("OnButton", "Rate");
    EXPECT_EQ(test.system.opened, (std::vector<std::string>{build::store_link}));
    press("OnButton", "Invite_Friend");
    EXPECT_FALSE(store.has("game_code"));
}

// No sound setting is stored beforehand, so the menu's own default turns sound on at opening.
TEST_F(ScreenTest, MenuSoundSwitchStoresAndSilencesClicks) {
    Scene& scene = open("Menu");
    scene.set_toggle(node("SoundOn"), false);
    EXPECT_EQ(store.ints["sound_on"], 0);
    press("OnButton", "NewGame");
    EXPECT_TRUE(test.audio.played.empty());
    scene.set_toggle(node("SoundOn"), true);
    EXPECT_EQ(store.ints["sound_on"], 1);
    // Nothing was pressed since the silent check, so this one click comes from the switch itself
    // being turned back on. Turning it off made no sound.
    EXPECT_EQ(test.audio.played, (std::vector<std::string>{"ButtonSound"}));
}

// A screen size, the two saved records and the places expected for the entries. newgame must be
// set in each row, because the test dereferences it unchecked; the other two may be empty, which
// means hidden.
struct ResumeCase {
    int width, height;
    const char* saved;
    std::optional<Vec3> newgame, resume;  // resume hidden when empty
    const char* online = "";              // the record of an online game to go back to
    std::optional<Vec3> rejoin = {};      // the entry back to it, hidden when empty
};

class MenuResume : public ScreenTest, public ::testing::WithParamInterface<ResumeCase> {};

TEST_P(MenuResume, EntriesStackOrStandSideBySide) {
    const ResumeCase& c = GetParam();
    set_size(c.width, c.height);
    // The keys exist even when the record is empty, so the menu has to judge by the content and
    // not by the key's presence.
    store.texts["current_game"] = c.saved;
    store.texts["online_game"] = c.online;
    open("Menu");
    EXPECT_EQ(node("newgame").local_position(), *c.newgame);
    EXPECT_EQ(node("resume").visible, c.resume.has_value());
    if (c.resume) {
        EXPECT_EQ(node("resume").local_position(), *c.resume);
    }
    EXPECT_EQ(node("resume_online").visible, c.rejoin.has_value());
    if (c.rejoin) {
        EXPECT_EQ(node("resume_online").local_position(), *c.rejoin);
        // The argument is what OnButton receives, so it must match the action that rejoins the
        // online game.
        EXPECT_EQ(node("resume_online").button->argument, "Resume_Online");
    }
    // The entries shown stand apart, each wide enough for its caption at a readable size (a caption
    // too long for its button is set smaller).
    std::vector<Node*> shown;
    for (const char* name : {"newgame", "resume", "resume_online"})
        if (node(name).visible) shown.push_back(&node(name));
    for (Node* entry : shown) {
        EXPECT_GE(entry->find("Caption")->text->font_size, 22) << entry->name;
        for (Node* other : shown) {
            if (other == entry) continue;
            // Two boxes are apart when their centres differ by at least half the sum of their
            // sizes on one axis; touching edges pass. Local positions are compared, which takes
            // the entries to share one parent and scale.
            const Vec3 a = entry->local_position(), b = other->local_position();
            const bool apart = std::abs(a.x - b.x) >= (entry->size.x + other->size.x) / 2 ||
                               std::abs(a.y - b.y) >= (entry->size.y + other->size.y) / 2;
            EXPECT_TRUE(apart) << entry->name << " overlaps " << other->name;
        }
    }
}

// In portrait, New Game alone sits at y -155, midway between the two rows at -124 and -186. In
// landscape, a pair stands at x -164 and 164, and three entries stand at -252, -20 and 232. The
// 360 x 640 row has the same 9:16 shape as 450 x 800 and expects the same places, so the layout
// follows the shape of the screen and not its pixel count.
INSTANTIATE_TEST_SUITE_P(
    Cases, MenuResume,
    ::testing::Values(ResumeCase{450, 800, "<opponent>Talbin</opponent>\n", Vec3{0, -124, 0}, Vec3{0, -186, 0}},
                      ResumeCase{1920, 1080, "<opponent>Talbin</opponent>\n", Vec3{-164, -171, 0}, Vec3{164, -171, 0}},
                      ResumeCase{450, 800, "", Vec3{0, -155, 0}, std::nullopt},
                      ResumeCase{1920, 1080, "", Vec3{0, -171, 0}, std::nullopt},
                      // An online game alone takes the saved game's place; with both, they share its row.
                      ResumeCase{450, 800, "", Vec3{0, -124, 0}, std::nullopt, "<game_id>7</game_id>", Vec3{0, -186, 0}},
                      ResumeCase{1920, 1080, "", Vec3{-164, -171, 0}, std::nullopt, "<game_id>7</game_id>",
                                 Vec3{164, -171, 0}},
                      ResumeCase{450, 800, "<opponent>Talbin</opponent>\n", Vec3{0, -124, 0}, Vec3{-127, -186, 0},
                                 "<game_id>7</game_id>", Vec3{85, -186, 0}},
                      ResumeCase{360, 640, "<opponent>Talbin</opponent>\n", Vec3{0, -124, 0}, Vec3{-127, -186, 0},
                                 "<game_id>7</game_id>", Vec3{85, -186, 0}},
                      ResumeCase{1920, 1080, "<opponent>Talbin</opponent>\n", Vec3{-252, -171, 0}, Vec3{-20, -171, 0},
                                 "<game_id>7</game_id>", Vec3{232, -171, 0}}),
    [](const auto& info) { return std::to_string(info.index); });

// Rejoining unpacks the record into the keys the table scene reads: game_id, MyID and opponent.
// The value between the outer opponent tags is copied whole, with its trailing line break.
TEST_F(ScreenTest, MenuRejoinHandsTheOnlineTableItsGame) {
    store.texts["online_game"] = "<game_id>77</game_id><my_id>1</my_id><game_code>ABCDE</game_code><opponent>"
                                 "<opponent_id>0</opponent_id><opponent_name>Ann</opponent_name>"
                                 "<opponent_avatar>3</opponent_avatar>\n</opponent>";
    // The record's 77 must replace this value, or the table would join the wrong game.
    store.ints["game_id"] = 5;  // a later lobby's, say
    open("Menu");
    press("OnButton", "Resume_Online");
    EXPECT_EQ(scene_name(), "FriendsTable");
    EXPECT_EQ(store.ints["game_id"], 77);
    EXPECT_EQ(store.ints["MyID"], 1);
    EXPECT_EQ(store.texts["opponent"], "<opponent_id>0</opponent_id><opponent_name>Ann</opponent_name>"
                                       "<opponent_avatar>3</opponent_avatar>\n");
}

TEST_F(ScreenTest, MenuLaysOutAgainWhenTheScreenTurns) {
    open("Menu");
    EXPECT_EQ(node("Logo").size, (Vec2{195, 45}));
    set_size(1920, 1080);
    // The new size takes effect during a frame, not in set_size(), so one frame has to run before
    // the nodes are measured.
    frame();
    EXPECT_EQ(node("Logo").size, (Vec2{325, 75}));
    // The width is computed as the screen's aspect ratio times 1625, about 2889, hence the
    // comparison with float tolerance.
    EXPECT_FLOAT_EQ(node("bottom-menu-bg").size.x, 1920.0f / 1080 * 1625);
    EXPECT_EQ(node("Avatar").scale, 0.75f);
}

// Back undoes one layer at a time: first the PlayerMode panel, then the Menu panel opened by
// top_button_click, and only with both closed does it quit.
TEST_F(ScreenTest, MenuBackClosesTheOpenPanelBeforeEndingTheApp) {
    open("Menu");
    press("OnButton", "NewGame");
    back();
    EXPECT_FALSE(node("PlayerMode").visible);
    EXPECT_FALSE(test.system.quitting());
    press("top_button_click");
    back();
    EXPECT_FALSE(node("Menu").visible);
    EXPECT_FALSE(test.system.quitting());
    back();
    EXPECT_TRUE(test.system.quitting());
}

// Enter goes where a tap would: New Game, then Join for a typed code, then the error's OK.
TEST_F(ScreenTest, MenuEnterPressesNewGameJoinAndTheMessagesOk) {
    Scene& scene = open("Menu");
    // The name is read before the frame, which may end the scene with its objects.
    const auto enter = [&] {
        const Node* pressed = scene.press_enter();
        // press_enter() may find nothing to press; the empty name then fails the comparison with a
        // readable message.
        const std::string name = pressed ? pressed->name : std::string();
        frame();
        return name;
    };
    EXPECT_EQ(enter(), "newgame");
    EXPECT_TRUE(node("PlayerMode").visible);
    scene.activate(node("EnterCode"), {});
    // Two characters are too few, so Join raises the popup, and the popup's OK becomes the next
    // target of Enter.
    scene.type_text(node("EnterCode"), "AB");
    EXPECT_EQ(enter(), "Join");
    EXPECT_TRUE(node("ErrorPopup").visible);
    EXPECT_EQ(enter(), "ErrorPopupOK");
    EXPECT_FALSE(node("ErrorPopup").visible);
    scene.activate(node("EnterCode"), {});
    scene.type_text(node("EnterCode"), "ABCDE");
    // Without a name the valid code would lead to Profile instead of Friends.
    store.texts["player_name"] = "Robin";
    EXPECT_EQ(enter(), "Join");
    EXPECT_EQ(scene_name(), "Friends");
}

// A leftover target would make the profile's OK return to the chooser although it was opened from
// the menu.
TEST_F(ScreenTest, MenuForgetsTheProfileReturnTarget) {
    store.texts["last_scene"] = "Opponents";
    open("Menu");
    EXPECT_FALSE(store.has("last_scene"));
}

}  // namespace
}  // namespace valcor::test
