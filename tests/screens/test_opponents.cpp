/*
 * Checks the opponent chooser: selecting, starting a game, the button grid and the way to the
 * profile. Presses go through OnButton with an opponent's name, and the selection is read back
 * from the controller, while the visible effects are read from the nodes.
 */
#include "screens/opponents.h"
#include "tests/screens/screen_fixture.h"

namespace valcor::test {
namespace {

TEST_F(ScreenTest, ChooserKeepsOneSelectionAndStartsTheGameOnce) {
    store.ints["sound_on"] = 1;
    store.texts["current_game"] = "<opponent>Ostrel</opponent>\n<state>4</state>\n";
    open("Opponents");
    Opponents& chooser = controller<Opponents>();
    EXPECT_FALSE(node("ContinueButton").visible);
    press("OnButton", "Brannic");
    press("OnButton", "Dravin");
    ASSERT_EQ(chooser.selected_opponents.size(), 1u);
    EXPECT_EQ(chooser.selected_opponents.front()->name, "Dravin");
    // The earlier choice must lose its mark as well as its place in the list.
    EXPECT_FALSE(chooser.button_of(&node("Brannic"))->selected);
    EXPECT_TRUE(node("ContinueButton").visible);
    // Back moves left to make room for Continue, and returns to the centre once nothing is
    // selected.
    EXPECT_EQ(node("BackButton").local_position(), (Vec3{-115, -365, 0}));

    press("OnButton", "Dravin");  // again: nothing selected
    EXPECT_TRUE(chooser.selected_opponents.empty());
    EXPECT_FALSE(node("ContinueButton").visible);
    EXPECT_EQ(node("BackButton").local_position(), (Vec3{0, -365, 0}));

    press("OnButton", "Ilvena");
    // Drops the clicks of the selections, so that the count below covers the Continue presses
    // alone.
    test.audio.played.clear();
    press("Continue");
    // The second press must do nothing: one click, one flush, one game.
    press("Continue");
    EXPECT_EQ(test.audio.played.size(), 1u);
    // The old record is replaced as a whole; its state line must not carry over to the new
    // opponent.
    EXPECT_EQ(store.texts["current_game"], "<opponent>Ilvena</opponent>\n");
    EXPECT_EQ(store.flushes, 1);
    EXPECT_EQ(scene_name(), "Table");
}

TEST_F(ScreenTest, ChooserGridFollowsTheBandAndClosesGaps) {
    struct Case {
        int width, height;
        Vec3 first, fifth, last;
        float side;
    };
    // Landscape has four columns, so the fifth button opens the second row: x -295 again, and y
    // 215 - 195 = 20. Portrait has three, which puts the fifth in the middle of row two, at 0 and
    // 235 - 155 = 80.
    for (const Case& c : {Case{1920, 1080, {-295, 215, 0}, {-295, 20, 0}, {290, -175, 0}, 185},
                          Case{450, 800, {-155, 235, 0}, {0, 80, 0}, {155, -230, 0}, 150},
                          Case{450, 1000, {-145, 230, 0}, {0, 85, 0}, {145, -205, 0}, 140}}) {
        set_size(c.width, c.height);
        open("Opponents");
        EXPECT_EQ(node("Talbin").local_position(), c.first) << c.width;
        EXPECT_EQ(node("Fayella").local_position(), c.fifth) << c.width;
        EXPECT_EQ(node("Kovrin").local_position(), c.last) << c.width;
        EXPECT_EQ(node("Kovrin").size, (Vec2{c.side, c.side}));
    }
    // With the fifth button hidden the sixth takes its cell.
    set_size(450, 800);
    open("Opponents");
    node("Fayella").visible = false;
    // Hiding a node moves nothing by itself; the grid is laid out again by this call.
    controller<Opponents>().size_objects();
    EXPECT_EQ(node("Ellowyn").local_position(), (Vec3{0, 80, 0}));
}

TEST_F(ScreenTest, ChooserProfileButtonComesBackHere) {
    open("Opponents");
    press("Click_Profile");
    EXPECT_EQ(store.texts["last_scene"], "Opponents");
    EXPECT_EQ(scene_name(), "Profile");
}

}  // namespace
}  // namespace valcor::test
