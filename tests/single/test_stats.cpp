/*
 * Checks how add_to_counter raises one persona's count within the stats text and returns the new
 * text. The key is the name in lower case plus the suffix, and a key not yet present is added at
 * the end with a count of 1.
 */
#include <gtest/gtest.h>

#include "core/game_stats.h"

namespace valcor {
namespace {

TEST(Stats, CountersGrowInPlaceInTheOrderFirstRecorded) {
    std::string stats;
    stats = add_to_counter(stats, "Talbin", "_wins");
    EXPECT_EQ(stats, "<talbin_wins>1</talbin_wins>\n");
    stats = add_to_counter(stats, "Talbin", "_losses");
    EXPECT_EQ(stats, "<talbin_wins>1</talbin_wins>\n<talbin_losses>1</talbin_losses>\n");
    stats = add_to_counter(stats, "Talbin", "_wins");
    EXPECT_EQ(stats, "<talbin_wins>2</talbin_wins>\n<talbin_losses>1</talbin_losses>\n");
}

TEST(Stats, NineBecomesTenWithoutDisturbingTheRest) {
    // Going from 9 to 10 lengthens the text, so what follows has to shift intact.
    const std::string stats = "<ostrel_wins>9</ostrel_wins>\n<adanne_losses>3</adanne_losses>\n";
    EXPECT_EQ(add_to_counter(stats, "Ostrel", "_wins"), "<ostrel_wins>10</ostrel_wins>\n<adanne_losses>3</adanne_losses>\n");
}

TEST(Stats, ACountThatIsNotANumberStartsAgain) {
    EXPECT_EQ(add_to_counter("<kovrin_wins>lots</kovrin_wins>\n", "Kovrin", "_wins"), "<kovrin_wins>1</kovrin_wins>\n");
}

}  // namespace
}  // namespace valcor
