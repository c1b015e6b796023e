/*
 * Plays the same move twice, once through the model's apply and once through the running table,
 * and compares the results. Each case loads a position, taps its cards, copies the table with
 * model_table(), applies the selected move to the copy, then presses discard and lets the table
 * settle. The two sides must then agree on state, zones and offer.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/single/table_harness.h"

namespace valcor::testing {
namespace {

// Both overloads drop the order of a list, so that zones can be compared by which cards they hold.
std::vector<int> sorted(const CardList& list) {
    std::vector<int> out = list.to_vector();
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<int> sorted(const Zone& zone) {
    std::vector<int> out = ids(zone);
    std::sort(out.begin(), out.end());
    return out;
}

// The user's throws that keep the turn (a burn, a reset, an offer, a face-down card to take): once
// the flights and texts are over, the table holds what the model's `apply` gave for the same move,
// zone by zone, with the same state and the same offer.
TEST(TableFollowsModel, UsersMovesThatKeepTheTurn) {
    struct Case {
        const char* name;
        std::vector<int> hand, faceup, facedown, pile, deck;
        std::vector<int> taps;
    };
    // The last deck entry is drawn first. In the first offer case the 6 thrown on a 4 is replaced
    // by the 6 of suit 1, which matches it and is offered, so the turn stays with the user.
    const Case cases[] = {
        {"10 burns", {card_id(10), card_id(4)}, {card_id(13, 1)}, {}, {card_id(8, 3)}, {}, {card_id(10)}},
        {"four of a kind", {card_id(5), card_id(9)}, {}, {}, {card_id(5, 1), card_id(5, 2), card_id(5, 3)}, {},
         {card_id(5)}},
        {"2 resets", {card_id(2), card_id(9)}, {}, {}, {card_id(14, 3)}, {}, {card_id(2)}},
        {"drawn 6 offered", {card_id(6), card_id(9), card_id(13)}, {}, {}, {card_id(4, 3)},
         {card_id(8, 1), card_id(6, 1)}, {card_id(6)}},
        {"two drawn 6s offered", {card_id(6), card_id(6, 2)}, {}, {}, {card_id(4, 3)},
         {card_id(8, 1), card_id(6, 1), card_id(6, 3)}, {card_id(6), card_id(6, 2)}},
        {"face-up Jack offered", {}, {card_id(11), card_id(11, 1), card_id(5)}, {card_id(3)}, {card_id(4, 3)}, {},
         {card_id(11)}},
        {"last face-up card: a face-down card next", {}, {card_id(12)}, {card_id(3), card_id(7)}, {card_id(4, 3)}, {},
         {card_id(12)}},
    };
    for (const Case& c : cases) {
        TableHarness table;
        Position p;
        p.player_hand = c.hand;
        p.player_fu = c.faceup;
        p.player_fd = c.facedown;
        p.pile = c.pile;
        p.deck = c.deck;
        p.opponent_hand = {card_id(14, 2), card_id(13, 2), card_id(12, 2)};
        p.opponent_fd = {card_id(3, 2)};
        MainGame& game = table.load(p);
        for (int id : c.taps) table.tap(id);
        // The copy has to be taken after the taps, which selection_move() reads, and before the
        // press, which starts moving the cards. Seat 0 is the user.
        valcor::Table expected = game.model_table();
        ASSERT_FALSE(apply(expected, 0, game.selection_move()).empty()) << c.name;
        table.press("Discard_Click");
        table.settle();
        const valcor::Table found = game.model_table();
        EXPECT_EQ(found.state, expected.state) << c.name;
        EXPECT_EQ(sorted(found.Deck), sorted(expected.Deck)) << c.name;
        // The pile is compared unsorted, unlike the other zones, because its order decides which
        // card is to be beaten.
        EXPECT_EQ(found.Pile, expected.Pile) << c.name;
        EXPECT_EQ(sorted(found.Cleared), sorted(expected.Cleared)) << c.name;
        for (int seat = 0; seat < 2; ++seat) {
            EXPECT_EQ(sorted(found.hand[seat]), sorted(expected.hand[seat])) << c.name << " seat " << seat;
            EXPECT_EQ(sorted(found.faceup[seat]), sorted(expected.faceup[seat])) << c.name << " seat " << seat;
            EXPECT_EQ(sorted(found.facedown[seat]), sorted(expected.facedown[seat])) << c.name << " seat " << seat;
        }
        EXPECT_EQ(sorted(found.offer), sorted(expected.offer)) << c.name;
        EXPECT_EQ(game.just_this_card, expected.just_this_card()) << c.name;
        if (expected.just_this_card()) {
            // While an offer stands, the game has already selected the offered cards itself.
            EXPECT_EQ(sorted(game.selected_card), sorted(expected.offer)) << c.name;
        }
    }
}

}  // namespace
}  // namespace valcor::testing
