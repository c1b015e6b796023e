#include <gtest/gtest.h>

#include "core/persona_roster.h"
#include "tests/single/bot.h"
#include "tests/single/table_harness.h"

namespace valcor::testing {
namespace {

// The games benchmark leaves out the frames in which the bot would only roll while the game waits
// for the user to take the pile, and skips the bot past them. Each time, the bot must tap the pile
// at the call it foretold, and a copy that skipped the calls in between must tap it there too.
TEST(Bot, TapsThePileAtTheCallItForetoldWhetherOrNotTheCallsBeforeWereSkipped) {
    int taps = 0;
    for (int seed = 0; seed < 20; ++seed) {
        TableHarness table;
        table.test.platform.seed = seed;
        table.load("<opponent>" + std::string(persona_roster[seed % 12].name) + "</opponent>\n");
        Bot bot(seed);
        int foretold = -1, calls = 0;
        Bot skipped = bot;
        for (long frame = 0; frame < 60L * 60 * 30; ++frame) {
            const MainGame& g = table.game();
            if (g.state >= 7 && g.PlayAgain->visible) break;
            const auto waiting = [&g] { return Bot::idle(g) && g.waiting_for_pickup; };
            const bool was_waiting = waiting();
            if (!was_waiting) {
                foretold = -1;
            } else if (foretold < 0) {
                foretold = bot.calls_doing_nothing(g);
                calls = 0;
                skipped = bot;
                skipped.skip(foretold);
            }
            // From the foretold call on, the game goes on with the copy that skipped.
            if (was_waiting && calls == foretold) bot = skipped;
            bot.act(table.scene(), table.game());
            if (was_waiting && !waiting()) {
                EXPECT_EQ(calls, foretold) << "seed " << seed << " frame " << frame;
                ++taps;
                foretold = -1;
            } else if (was_waiting) {
                ++calls;
            }
            table.step();
        }
        ASSERT_TRUE(table.game().state >= 7) << "seed " << seed << " did not finish";
    }
    EXPECT_GT(taps, 0);
}

}  // namespace
}  // namespace valcor::testing
