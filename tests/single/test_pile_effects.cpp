/*
 * Checks what a thrown card does once it lands on the pile: burning it, resetting it, winning the
 * game or passing the turn after a draw. Each test loads a written position, throws by a tap and
 * Discard_Click, then steps frames until a condition holds. Where timing matters, the count starts
 * at the press, so it includes the flight before any wait of the effect itself. The tests lean on
 * states 4 and 5 for the user's and the computer's turn, 7 and 8 for a win by either.
 */
#include <gtest/gtest.h>

#include "tests/single/table_harness.h"

namespace valcor::testing {
namespace {

// At the default speed one step of `delay` (0.023 s) lasts two frames, so a card's flight of
// twelve steps takes 24 frames.
constexpr long flight = 24;

// Builds a position on the user's turn with an empty deck, so no draw changes the hands. The
// face-up King keeps the user from winning by emptying the hand. Callers must not pass the King of
// suit 1 or the computer's cards of suit 2 unless they replace those lists, or a card is placed
// twice.
Position user_throws(std::vector<int> hand, std::vector<int> pile) {
    Position p;
    p.player_hand = std::move(hand);
    p.pile = std::move(pile);
    p.player_fu = {card_id(13, 1)};
    p.opponent_hand = {card_id(14, 2), card_id(13, 2), card_id(12, 2)};
    p.opponent_fd = {card_id(3, 2)};
    return p;
}

TEST(PileEffects, UsersTenBurnsAfterAQuarterSecondAndTenSteps) {
    TableHarness table;
    MainGame& game = table.load(user_throws({card_id(10), card_id(4)}, {card_id(5, 3), card_id(8, 3)}));
    table.tap(card_id(10));
    table.press("Discard_Click");
    // 0.25 s is 15 frames, 10 x delay is 14 frames.
    EXPECT_EQ(table.frames_until([&] { return game.Pile.empty(); }), flight + 15 + 14);
    EXPECT_EQ(table.status(), "10 clears, restart the pile...");
    // The 43 cards placed nowhere start out burnt, and the two pile cards and the 10 join them.
    // Left in play are the user's 4 and King and the computer's four cards.
    EXPECT_EQ(game.Cleared.size(), 46u);  // all but the six cards still in play
    for (int id : {card_id(5, 3), card_id(8, 3), card_id(10)}) EXPECT_FALSE(game.Cards[id].node->visible);
    table.settle();
    EXPECT_EQ(game.state, 4);  // the user throws again
    EXPECT_EQ(table.sounds().back(), "ClearSound");
}

TEST(PileEffects, FourOfAKindFromSeveralThrowsBurnsWithItsOwnText) {
    TableHarness table;
    MainGame& game = table.load(user_throws({card_id(5), card_id(9)}, {card_id(5, 1), card_id(5, 2), card_id(5, 3)}));
    table.tap(card_id(5));
    table.press("Discard_Click");
    // The burn comes after 24 + 15 = 39 frames; the ten further steps are waited only for a 10.
    EXPECT_EQ(table.frames_until([&] { return game.Pile.empty(); }), flight + 15);
    EXPECT_EQ(table.status(), "4 of a kind clears, restart the pile...");
}

TEST(PileEffects, FourTensBurnWithTheTenText) {
    TableHarness table;
    // Here both burning rules apply at once, and the text shows that the 10 takes precedence.
    MainGame& game = table.load(user_throws({card_id(10), card_id(9)}, {card_id(10, 1), card_id(10, 2), card_id(10, 3)}));
    table.tap(card_id(10));
    table.press("Discard_Click");
    table.frames_until([&] { return game.Pile.empty(); });
    EXPECT_EQ(table.status(), "10 clears, restart the pile...");
}

TEST(PileEffects, UsersTwoResetsAndKeepsTheTurn) {
    TableHarness table;
    MainGame& game = table.load(user_throws({card_id(2), card_id(9)}, {card_id(5, 1), card_id(5, 2), card_id(5, 3)}));
    table.tap(card_id(2));
    table.press("Discard_Click");
    // 13 x delay is 18 frames.
    EXPECT_EQ(table.frames_until([&] { return table.status() == "2 resets, you go again..."; }), flight + 18);
    EXPECT_EQ(game.Pile.size(), 4u);  // three 5s and a 2 do not burn
    table.settle();
    EXPECT_EQ(game.state, 4);
}

TEST(PileEffects, ComputersTwoLetsItThrowAgainWithoutAText) {
    TableHarness table;
    Position p = user_throws({card_id(13), card_id(4)}, {card_id(5, 3)});
    // Neither the Queen nor the 6 can go on a King, which forces the 2; the 6 is then playable on
    // it.
    p.opponent_hand = {card_id(2, 2), card_id(12, 2), card_id(6, 2)};
    MainGame& game = table.load(p);
    table.tap(card_id(13));
    table.press("Discard_Click");
    // A card joins the pile as its flight begins, so a 2 on top is not enough to tell that it
    // landed: cards_moving must be empty as well.
    table.frames_until([&] { return game.state == 5; });
    // The computer cannot beat the King but for its 2.
    const long landed = table.frames_until([&] { return game.cards_moving.empty() && top_value(game.Pile) == 2; });
    ASSERT_GT(landed, 0);
    // Copied at the landing, because status() is read afresh on each call and the second check
    // comes 33 frames later.
    const std::string text_after_landing = table.status();
    // 13 x delay (18 frames), then 0.25 s (15 frames), then it throws again: its 6.
    const long again = table.frames_until([&] { return !game.cards_moving.empty(); });
    EXPECT_EQ(again, 18 + 15);
    EXPECT_EQ(table.status(), "Talbin is discarding...");
    EXPECT_EQ(text_after_landing, "Talbin is discarding...");
}

TEST(PileEffects, ComputerWithOnlyFaceDownCardsTakesOneAndThrowsAgainAfterABurn) {
    TableHarness table;
    Position p = user_throws({card_id(9), card_id(4)}, {card_id(5, 3)});
    // The 10 is the computer's whole hand, and the deck and its face-up row are empty, so once it
    // burns only face-down cards remain.
    p.opponent_hand = {card_id(10, 2)};
    p.opponent_fd = {card_id(7, 2), card_id(8, 2)};
    MainGame& game = table.load(p);
    table.tap(card_id(9));
    table.press("Discard_Click");
    ASSERT_GT(table.frames_until([&] { return game.OpponentFD.size() == 1; }), 0);
    EXPECT_EQ(ids(game.OpponentFD), std::vector<int>{card_id(8, 2)});
    // In the same step the face-down 7 goes onto the burnt pile.
    EXPECT_EQ(ids(game.Pile), std::vector<int>{card_id(7, 2)});
    EXPECT_EQ(ids(game.cards_moving), std::vector<int>{card_id(7, 2)});
    EXPECT_EQ(game.state, 5);
}

TEST(PileEffects, LastCardWinsBeforeAnyEffect) {
    TableHarness table;
    Position p;
    // Written without user_throws, whose face-up King would keep this 10 from being the last card.
    p.player_hand = {card_id(10)};
    p.pile = {card_id(5, 3)};
    p.opponent_hand = {card_id(14, 2)};
    MainGame& game = table.load(p);
    table.tap(card_id(10));
    table.press("Discard_Click");
    EXPECT_EQ(table.frames_until([&] { return game.state == 7; }), flight);
    EXPECT_EQ(table.status(), "YOU WIN!!!");
    // The win is settled on landing at frame 24, while a burn would come only at frame 24 + 15 +
    // 14 = 53.
    EXPECT_EQ(top_value(game.Pile), 10);  // not burnt
    EXPECT_FALSE(table.test.store.has("current_game"));
    EXPECT_EQ(table.test.store.get_text("game_stats"), "<talbin_wins>1</talbin_wins>\n");
    EXPECT_EQ(table.sounds().back(), "YouWinSound");
    // 3 s and 1.5 s later the end-of-game panel.
    EXPECT_EQ(table.frames_until([&] { return game.PlayAgain->visible; }), 270);
    table.press("play_again");
    // The press alone does not finish the restart; a frame is stepped first. The state is then
    // read through table.game(), which looks up the current scene's controller, not through the
    // reference from the first load.
    table.step();
    EXPECT_EQ(table.test.store.get_text("current_game"), "<opponent>Talbin</opponent>\n<state>0</state>\n");
    EXPECT_EQ(table.game().state, 0);
}

TEST(PileEffects, ComputerWinsWithoutASound) {
    TableHarness table;
    Position p;
    p.opponent = "Ilvena";
    // The second card keeps the user from winning with the 4, so the computer can answer with its
    // last card, the Ace.
    p.player_hand = {card_id(4), card_id(5)};
    p.pile = {card_id(3, 3)};
    p.opponent_hand = {card_id(14, 2)};
    MainGame& game = table.load(p);
    table.tap(card_id(4));
    table.press("Discard_Click");
    table.frames_until([&] { return game.state == 8; });
    EXPECT_EQ(table.status(), "Sorry, Ilvena Won :(");
    EXPECT_EQ(table.test.store.get_text("game_stats"), "<ilvena_losses>1</ilvena_losses>\n");
    EXPECT_NE(table.sounds().back(), "YouWinSound");
}

TEST(PileEffects, DrawAfterAThrowRefillsTheHandBeforeThePileIsExamined) {
    TableHarness table;
    Position p = user_throws({card_id(9)}, {card_id(5, 3)});
    // Cards are drawn from the back of the list: the user takes the 8, 7 and 6 to fill the empty
    // hand to three, and the 3 and 4 stay in the deck.
    p.deck = {card_id(3, 1), card_id(4, 1), card_id(6, 1), card_id(7, 1), card_id(8, 1)};
    MainGame& game = table.load(p);
    table.tap(card_id(9));
    table.press("Discard_Click");
    table.frames_until([&] { return game.state == 5; });
    EXPECT_EQ(ids(game.Playerhand).size(), 3u);
    EXPECT_EQ(ids(game.Deck), (std::vector<int>{card_id(3, 1), card_id(4, 1)}));
}

}  // namespace
}  // namespace valcor::testing
