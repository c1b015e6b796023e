/*
 * Checks the wins and losses kept per opponent as text: one tagged counter a line, the tag being
 * the opponent's name in lower case joined to a suffix. The counter tests compare the whole text
 * returned, so a moved line or a changed neighbour fails them as surely as a wrong count.
 */
#include <gtest/gtest.h>

#include "core/game_stats.h"

namespace valcor {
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
    struct Case {
        const char *before, *opponent, *suffix, *after;
    };
    // The first two rows grow from one digit to two, so the line after has to shift along intact.
    // The last row starts at the largest 32-bit int and expects it back: the count stops there
    // instead of overflowing.
    for (const Case& c : {
             Case{"<ostrel_losses>9</ostrel_losses>\n<dravin_wins>3</dravin_wins>\n", "Ostrel", "_losses",
                  "<ostrel_losses>10</ostrel_losses>\n<dravin_wins>3</dravin_wins>\n"},
             Case{"<ostrel_wins>9</ostrel_wins>\n<adanne_losses>3</adanne_losses>\n", "Ostrel", "_wins",
                  "<ostrel_wins>10</ostrel_wins>\n<adanne_losses>3</adanne_losses>\n"},
             // A count that is not a number starts again rather than failing; the top stays put.
             Case{"<kovrin_wins>x</kovrin_wins>\n", "Kovrin", "_wins", "<kovrin_wins>1</kovrin_wins>\n"},
             Case{"<kovrin_wins>lots</kovrin_wins>\n", "Kovrin", "_wins", "<kovrin_wins>1</kovrin_wins>\n"},
             Case{"<kovrin_wins>2147483647</kovrin_wins>\n", "Kovrin", "_wins",
                  "<kovrin_wins>2147483647</kovrin_wins>\n"},
         })
        EXPECT_EQ(add_to_counter(c.before, c.opponent, c.suffix), c.after) << c.before;
}

TEST(GameStats, PercentagesRoundDown) {
    struct Case {
        const char *wins, *losses;
        std::int64_t percent;
    };
    // Two wins to one loss is 66.67 percent, expected as 66, and 999999999 to 1 stays at 99. No
    // games played gives 0 rather than a division by zero.
    for (const Case& c : {Case{"2", "1", 66}, Case{"1", "2", 33}, Case{"1", "0", 100}, Case{"0", "0", 0},
                          Case{"2", "2", 50}, Case{"1", "6", 14}, Case{"999999999", "1", 99}, Case{"abc", "3", 0}})
        EXPECT_EQ(percent_value(c.wins, c.losses), c.percent) << c.wins << " " << c.losses;
}

}  // namespace
}  // namespace valcor
