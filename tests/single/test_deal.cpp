/*
 * Follows a table from the deal through the rearranging of cards to the opening throw. The deal
 * tests load a fresh game and step frames until state 1, while the later ones load a written
 * position that is already in state 1 and act through taps and handler names. Taps and presses are
 * checked right after the call, without stepping a frame. Continue_Click ends the rearranging and
 * decides who opens: state 2 is the user, state 3 the computer.
 */
#include <gtest/gtest.h>

#include "tests/single/table_harness.h"

namespace valcor::testing {
namespace {

TEST(Deal, DealsEighteenCardsThenOpensTheRearrangePhase) {
    TableHarness table;
    MainGame& game = table.load();
    EXPECT_EQ(game.state, 0);
    EXPECT_EQ(game.opponent, "Talbin");
    // 0.5 s, 13 waits of 13 x delay (18 frames each), 5 of 14 x delay (20 frames), then 0.25 s.
    EXPECT_EQ(table.frames_until([&] { return game.state == 1; }), 30 + 13 * 18 + 5 * 20 + 15);
    for (const Zone* zone : {&game.PlayerFD, &game.PlayerFU, &game.Playerhand, &game.OpponentFD, &game.OpponentFU,
                             &game.Opponenthand})
        EXPECT_EQ(zone->size(), 3u);
    // Six zones of three take 18 of the 52 cards, which leaves 34.
    EXPECT_EQ(game.Deck.size(), 34u);
    EXPECT_TRUE(game.Pile.empty());
    EXPECT_EQ(partition_fault(game), "");
    EXPECT_EQ(table.status(), "Rearrange face-up cards...");
    EXPECT_TRUE(game.continueButton->visible);
    // Slots lie 160 apart around the middle, so the face-down cards sit at x = -160, 0 and 160.
    // Each face-up card is shifted by (8, 5) from the one beneath, giving x = -152, 8 and 168; the
    // rearrange tests below rely on these numbers.
    for (int slot = 0; slot < 3; ++slot) {
        const Vec3 down = game.PlayerFD[slot]->node->local_position();
        const Vec3 up = game.PlayerFU[slot]->node->local_position();
        EXPECT_EQ(down, (Vec3{-160.0f + 160 * slot, 0, 0}));
        EXPECT_EQ(up.x - down.x, 8);
        EXPECT_EQ(up.y - down.y, 5);
        EXPECT_TRUE(game.PlayerFU[slot]->faceUp);
        EXPECT_FALSE(game.PlayerFD[slot]->faceUp);
    }
    // The four deal sounds are used in turn, so the fifth card starts again with Deal1Sound.
    const std::vector<std::string> expected{"ShuffleSound", "Deal1Sound", "Deal2Sound", "Deal3Sound", "Deal4Sound",
                                            "Deal1Sound"};
    const auto sounds = table.sounds();
    // Has to stop the test when too few sounds were played, because begin() + 6 below would run
    // past the end.
    ASSERT_GE(sounds.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(sounds.begin(), sounds.begin() + 6), expected);
}

TEST(Deal, SameSeedSameDeal) {
    TableHarness first, second;
    // Both seeds are set before either table loads, so neither game can start with another one.
    first.test.platform.seed = second.test.platform.seed = 42;
    first.load();
    second.load();
    // 7 s is 420 frames, more than the 379 the deal takes, so both deals are complete when the
    // zones are compared.
    first.run(7);
    second.run(7);
    EXPECT_EQ(ids(first.game().Deck), ids(second.game().Deck));
    EXPECT_EQ(ids(first.game().Playerhand), ids(second.game().Playerhand));
}

// Hand 5, 9, King; face-up 3, Jack, Ace; the computer holds 4s so the user opens second.
Position rearrange_position() {
    Position p;
    p.state = 1;
    p.player_hand = {card_id(5), card_id(9), card_id(13)};
    p.player_fu = {card_id(3), card_id(11), card_id(14)};
    p.player_fd = {card_id(6), card_id(7), card_id(8)};
    p.opponent_hand = {card_id(4, 1), card_id(12, 1), card_id(13, 1)};
    p.opponent_fu = {card_id(6, 1), card_id(7, 1), card_id(8, 1)};
    p.opponent_fd = {card_id(6, 2), card_id(7, 2), card_id(8, 2)};
    return p;
}

TEST(Rearrange, TapsOutsideHandAndFaceUpRowDoNothing) {
    TableHarness table;
    MainGame& game = table.load(rearrange_position());
    ASSERT_EQ(game.state, 1);
    // Counting the sounds shows that an ignored tap is silent too, not merely without a selection.
    const auto before = table.sounds().size();
    table.tap(card_id(6));     // face down
    table.tap(card_id(4, 1));  // the computer's
    EXPECT_TRUE(game.selected_card.empty());
    EXPECT_EQ(table.sounds().size(), before);
}

TEST(Rearrange, HandCardThenFaceUpCardChangePlacesAndZones) {
    TableHarness table;
    MainGame& game = table.load(rearrange_position());
    table.tap(card_id(5));
    EXPECT_EQ(ids(game.selected_card), std::vector<int>{card_id(5)});
    // Selecting a hand card highlights the row it may be swapped with; the next test sees the hand
    // light up when a face-up card is selected.
    for (const Card* card : game.PlayerFU) EXPECT_TRUE(card->highlighted);
    table.tap(card_id(11));
    EXPECT_TRUE(game.selected_card.empty());
    EXPECT_EQ(game.Playerhand.size(), 3u);
    EXPECT_TRUE(contains(game.Playerhand, &game.Cards[card_id(11)]));
    EXPECT_TRUE(contains(game.PlayerFU, &game.Cards[card_id(5)]));
    // The 5 lies in the Jack's middle slot of the row.
    EXPECT_EQ(game.Cards[card_id(5)].node->parent(), game.PlayerValcorArea);
    // The Jack is second in player_fu, so its place is the middle slot at x = 0 plus the face-up
    // shift of (8, 5).
    EXPECT_EQ(game.Cards[card_id(5)].node->local_position(), (Vec3{8, 5, 0}));
    EXPECT_EQ(partition_fault(game), "");
}

TEST(Rearrange, TwoFaceUpCardsSwapOnlyTheirPlaces) {
    TableHarness table;
    MainGame& game = table.load(rearrange_position());
    // The ids are copied before the taps because the zone keeps its order here: only the nodes
    // move. After such a swap a card's index in PlayerFU no longer tells which slot it lies in.
    const std::vector<int> order = ids(game.PlayerFU);
    table.tap(card_id(3));
    for (const Card* card : game.Playerhand) EXPECT_TRUE(card->highlighted);
    table.tap(card_id(14));
    EXPECT_EQ(ids(game.PlayerFU), order);
    // The Ace takes the 3's first slot at -160 + 8 = -152, and the 3 takes the Ace's last slot at
    // 160 + 8 = 168.
    EXPECT_EQ(game.Cards[card_id(14)].node->local_position(), (Vec3{-152, 5, 0}));
    EXPECT_EQ(game.Cards[card_id(3)].node->local_position(), (Vec3{168, 5, 0}));
}

TEST(Rearrange, TappingTheSelectedCardAgainDeselects) {
    TableHarness table;
    MainGame& game = table.load(rearrange_position());
    // Taken before the first tap, since selecting shifts the card by (5, 15) and deselecting must
    // bring it back to exactly this place.
    const Vec3 rest = game.Cards[card_id(9)].node->local_position();
    table.tap(card_id(9));
    EXPECT_EQ(game.Cards[card_id(9)].node->local_position(), (Vec3{rest.x + 5, rest.y + 15, 0}));
    table.tap(card_id(9));
    EXPECT_TRUE(game.selected_card.empty());
    EXPECT_EQ(game.Cards[card_id(9)].node->local_position(), rest);
    for (const Zone* zone : {&game.Playerhand, &game.PlayerFU})
        for (const Card* card : *zone) EXPECT_FALSE(card->highlighted);
}

TEST(Opening, TheLowerHandOpensWithTheRightText) {
    struct Case {
        std::vector<int> user_hand, computer_hand;
        int state;
        std::string text;
        std::vector<int> selected;
    };
    // The third row shows that a 2 does not count as the lowest card: the user opens with the 10s,
    // which are below the computer's Jack. For a pair, the card of the higher suit is expected
    // first in the selection.
    const Case cases[] = {
        {{3, 3, 13}, {4, 12, 13}, 2, "You start by discarding your 3's", {card_id(3, 1), card_id(3, 0)}},
        {{4, 11, 14}, {5, 12, 13}, 2, "You start by discarding your 4", {card_id(4)}},
        {{2, 10, 10}, {11, 12, 13}, 2, "You start by discarding your 10's", {card_id(10, 1), card_id(10, 0)}},
        {{4, 12, 13}, {4, 11, 14}, 2, "You start by discarding your 4", {card_id(4)}},  // a tie goes to the user
        {{5, 12, 13}, {4, 11, 14}, 3, "Talbin goes first discarding 4", {}},
    };
    for (const Case& c : cases) {
        TableHarness table;
        Position p;
        p.state = 1;
        // Counts the cards of each value, up to 14 for an Ace, so that a repeated value gets the
        // next suit: {3, 3, 13} becomes ids 1, 14 and 11.
        int suit[15] = {};
        for (int v : c.user_hand) p.player_hand.push_back(card_id(v, suit[v]++));
        // The computer's hand is all of suit 2, which keeps it apart from the user's suits 0 and 1
        // and the face-up suit 3. A value repeated within this hand would be reported as a card
        // placed twice.
        for (int v : c.computer_hand) p.opponent_hand.push_back(card_id(v, 2));
        // the computer keeps its three highest cards face up, so these stay out of its hand
        p.opponent_fu = {card_id(12, 3), card_id(13, 3), card_id(14, 3)};
        MainGame& game = table.load(p);
        table.press("Continue_Click");
        EXPECT_EQ(game.state, c.state);
        EXPECT_EQ(table.status(), c.text);
        // The row in which the computer opens lists no cards, and the selection is then left
        // unchecked.
        if (!c.selected.empty()) {
            EXPECT_EQ(ids(game.selected_card), c.selected) << c.text;
        }
        if (c.state == 2) {
            EXPECT_TRUE(game.discardButton->visible);
        }
    }
}

TEST(Opening, ThrowingAboveTheLowestCardIsRefused) {
    TableHarness table;
    Position p;
    p.state = 1;
    p.player_hand = {card_id(4), card_id(5), card_id(13)};
    p.opponent_hand = {card_id(6, 1), card_id(12, 1), card_id(13, 1)};
    MainGame& game = table.load(p);
    table.press("Continue_Click");
    table.tap(card_id(5));
    table.press("Discard_Click");
    EXPECT_EQ(table.status(), "You have to start with your\nlowest card");
    EXPECT_TRUE(game.selected_card.empty());
    EXPECT_FALSE(game.discarding);
    // The refusal left nothing selected, so the 4 has to be tapped before the second press,
    // although the opening selects the lowest card by itself.
    table.tap(card_id(4));
    table.press("Discard_Click");
    EXPECT_TRUE(game.discarding);
}

}  // namespace
}  // namespace valcor::testing
