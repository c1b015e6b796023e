/*
 * Fills the stored counters, opens the Stats screen and checks the texts of its nodes by name; a
 * second test follows the back key out of the screen after a button press.
 */
#include "core/game_stats.h"
#include "screens/stats.h"
#include "tests/screens/screen_fixture.h"

namespace valcor::test {
namespace {

TEST_F(ScreenTest, StatsShowEachPersonasRecordAgainstTheUser) {
    std::string text;
    for (int i = 0; i < 2; ++i) text = add_to_counter(text, "Talbin", "_wins");
    text = add_to_counter(text, "Talbin", "_losses");
    for (int i = 0; i < 10; ++i) text = add_to_counter(text, "Kovrin", "_losses");
    // A counter that holds no number counts as zero: mirelda_losses mirrors the user's
    // mirelda_wins and shows 0.
    text += "<mirelda_wins>junk</mirelda_wins>\n";
    store.texts["game_stats"] = text;
    open("Stats");
    auto shown = [&](const std::string& name) { return node(name).text->text; };
    // The persona's wins are the user's losses, and the other way round.
    EXPECT_EQ(shown("talbin_wins"), "1");
    EXPECT_EQ(shown("talbin_losses"), "2");
    // Talbin won 1 of 3 games, 33.3 shown as 33%. The user's 2 of 13 is 15.4, shown as 15%.
    EXPECT_EQ(shown("talbin_percentage"), "33%");
    EXPECT_EQ(shown("kovrin_wins"), "10");
    EXPECT_EQ(shown("kovrin_percentage"), "100%");
    EXPECT_EQ(shown("mirelda_losses"), "0");
    EXPECT_EQ(shown("ostrel_percentage"), "0%");
    EXPECT_EQ(shown("you_wins"), "2");
    EXPECT_EQ(shown("you_losses"), "11");
    EXPECT_EQ(shown("you_percentage"), "15%");
}

TEST_F(ScreenTest, StatsBackKeyWaitsForTheDropDown) {
    set_size(1920, 1080);
    open("Stats");
    EXPECT_EQ(node("StatsPanel").scale, 1.15f);
    press("top_button_click");
    back();
    EXPECT_EQ(scene_name(), "Stats");
    back();
    EXPECT_EQ(scene_name(), "Menu");
}

}  // namespace
}  // namespace valcor::test
