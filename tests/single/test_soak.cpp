#include <gtest/gtest.h>

#include <random>

#include "core/persona_roster.h"
#include "tests/single/bot.h"
#include "tests/single/table_harness.h"

namespace valcor::testing {
namespace {

// Whole games, the user's side tapped by a bot that also rotates the screen, undoes, picks up by
// choice and leaves and resumes the table; every frame the 52 cards must be partitioned.
TEST(Soak, TwoHundredGamesEndWithEveryCardInOneZone) {
    const std::pair<int, int> screens[] = {{450, 800}, {1080, 2400}, {1920, 1080}, {768, 1024}};
    int wins = 0, losses = 0;
    for (int seed = 0; seed < 200; ++seed) {
        const Persona& persona = persona_roster[seed % 12];
        TableHarness table({{"sevens_on", (seed / 12) % 2}, {"card_speed", seed % 3 == 0 ? 100 : 60}});
        table.test.platform.seed = seed;
        table.load("<opponent>" + std::string(persona.name) + "</opponent>\n");
        Bot bot(seed);
        std::mt19937 chance(seed);
        bool ended = false;
        for (long frame = 0; frame < 60L * 60 * 30 && !ended; ++frame) {
            if (chance() % 700 == 0) {
                const auto [w, h] = screens[chance() % 4];
                table.test.screen.set_pixels(w, h);
            }
            if (bot.idle(table.game()) && chance() % 400 == 0 && table.game().state == 4 &&
                table.test.store.get_text("current_game").find("<deck>") != std::string::npos) {
                table.load();  // leave and resume
            }
            bot.act(table.scene(), table.game());
            table.step();
            const MainGame& game = table.game();
            const std::string fault = partition_fault(game);
            ASSERT_EQ(fault, "") << "seed " << seed << " frame " << frame << " state " << game.state;
            ended = game.state >= 7 && game.PlayAgain->visible;
        }
        ASSERT_TRUE(ended) << "seed " << seed << " did not finish; state " << table.game().state;
        (table.game().state == 7 ? wins : losses)++;
        EXPECT_FALSE(table.test.store.has("current_game"));
    }
    EXPECT_EQ(wins + losses, 200);
}

}  // namespace
}  // namespace valcor::testing
