/*
 * Checks that the options scene shows the stored settings, writes each change back at once and
 * adapts its panel to the screen. The scene is registered under two names, Options and Settings,
 * and both are opened here.
 */
#include "screens/options.h"
#include "tests/screens/screen_fixture.h"

namespace valcor::test {
namespace {

TEST_F(ScreenTest, OptionsShowAndStoreTheSettings) {
    store.ints = {{"sound_on", 1}, {"pickup_on", 1}, {"sevens_on", 0}, {"card_speed", 60}};
    Scene& scene = open("Options");
    EXPECT_TRUE(node("SoundEffects").toggle->on);
    EXPECT_FALSE(node("Undo").toggle->on);  // missing reads as off
    // The store holds whole percents while the slider runs from 0 to 1, so 60 shows as 0.6.
    EXPECT_FLOAT_EQ(node("CardSpeed").slider->value, 0.6f);

    scene.set_toggle(node("Undo"), true);
    scene.set_toggle(node("Pickup"), false);
    scene.set_toggle(node("Sevens"), true);
    scene.set_toggle(node("SoundEffects"), false);
    EXPECT_EQ(store.ints, (std::map<std::string, int>{
                              {"sound_on", 0}, {"undo_on", 1}, {"pickup_on", 0}, {"sevens_on", 1}, {"card_speed", 60}}));

    // Truncated toward zero, not rounded.
    for (auto [value, stored] : {std::pair{0.999f, 99}, {1.0f, 100}, {0.0f, 0}, {0.6f, 60}, {0.255f, 25}}) {
        // For example, 0.255 gives 25.5 and is stored as 25, and 0.999 gives 99 and not 100.
        scene.set_slider(node("CardSpeed"), value);
        EXPECT_EQ(store.ints["card_speed"], stored) << value;
    }
}

TEST_F(ScreenTest, OptionsPanelBandsAndTheSecondName) {
    open("Settings");
    EXPECT_EQ(node("OptionsPanel").size, (Vec2{500, 850}));
    set_size(800, 800);  // square counts as landscape
    frame();
    EXPECT_EQ(node("OptionsPanel").size, (Vec2{900, 900}));
    press("top_button_click");
    // The first back closes the panel opened by the top button; only the second leaves the scene.
    back();
    EXPECT_EQ(scene_name(), "Settings");
    back();
    EXPECT_EQ(scene_name(), "Menu");
}

}  // namespace
}  // namespace valcor::test
