#include "core/game_stats.h"
#include "screens/stats.h"
#include "tests/screens/screen_fixture.h"

namespace valcor::test {
namespace {

TEST(GameStats, CountersAreAppendedOnceThenCountedInPlace) {
    std::string text = add_to_counter("", "Talbin", "_wins");
    EXPECT_EQ(text, "<talbin_wins>1</talbin_wins>\n");
    text = add_to_counter(text, "Talbin", "_losses");
    EXPECT_EQ(text, "<talbin_wins>1</talbin_wins>\n<talbin_losses>1</talbin_losses>\n");
    text = add_to_counter(text, "Talbin", "_wins");
    EXPECT_EQ(text, "<talbin_wins>2</talbin_wins>\n<talbin_losses>1</talbin_losses>\n");
}

TEST(GameStats, ACountPastNineWidensWithoutDisturbingTheRest) {
    const std::string text = "<ostrel_losses>9</ostrel_losses>\n<dravin_wins>3</dravin_wins>\n";
    EXPECT_EQ(add_to_counter(text, "Ostrel", "_losses"), "<ostrel_losses>10</ostrel_losses>\n<dravin_wins>3</dravin_wins>\n");
    // A count that is not a number starts again rather than failing.
    EXPECT_EQ(add_to_counter("<kovrin_wins>x</kovrin_wins>\n", "Kovrin", "_wins"), "<kovrin_wins>1</kovrin_wins>\n");
    EXPECT_EQ(add_to_counter("<kovrin_wins>2147483647</kovrin_wins>\n", "Kovrin", "_wins"),
              "<kovrin_wins>2147483647</kovrin_wins>\n");
}

TEST(GameStats, PercentagesRoundDown) {
    struct Case {
        const char *wins, *losses;
        std::int64_t percent;
    };
    for (const Case& c : {Case{"2", "1", 66}, Case{"1", "2", 33}, Case{"1", "0", 100}, Case{"0", "0", 0},
                          Case{"2", "2", 50}, Case{"1", "6", 14}, Case{"999999999", "1", 99}, Case{"abc", "3", 0}})
        EXPECT_EQ(percent_value(c.wins, c.losses), c.percent) << c.wins << " " << c.losses;
}

TEST_F(ScreenTest, StatsShowEachPersonasRecordAgainstTheUser) {
    std::string text;
    for (int i = 0; i < 2; ++i) text = add_to_counter(text, "Talbin", "_wins");
    text = add_to_counter(text, "Talbin", "_losses");
    for (int i = 0; i < 10; ++i) text = add_to_counter(text, "Kovrin", "_losses");
    text += "<mirelda_wins>junk</mirelda_wins>\n";
    store.texts["game_stats"] = text;
    open("Stats");
    auto shown = [&](const std::string& name) { return node(name).text->text; };
    // The persona's wins are the user's losses, and the other way round.
    EXPECT_EQ(shown("talbin_wins"), "1");
    EXPECT_EQ(shown("talbin_losses"), "2");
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
