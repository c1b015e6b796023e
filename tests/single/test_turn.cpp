/*
 * Plays the user's moves on a table set up card by card and checks what he is told, what he may
 * throw and when the turn passes. A test typically builds a Position with turn_position(), loads
 * it into a TableHarness, acts through tap() and press(), lets frames run with step(),
 * frames_until() or settle(), and then reads the MainGame. State 4 is the user's turn, state 5 the
 * computer's. After settle() the computer's turn may already have been played, so checks on state
 * 5 are made before it. The Undo tests compare the saved game's text before a move and after
 * taking it back.
 */
#include <gtest/gtest.h>

#include "tests/single/table_harness.h"

namespace valcor::testing {
namespace {

// The user's turn on a pile topped by `top`, with the given hand; everything else is burnt.
Position turn_position(std::vector<int> hand, int top, std::vector<int> faceup = {}, std::vector<int> facedown = {}) {
    // The deck is left empty, so nobody draws unless a test fills p.deck. The computer's cards are
    // fixed cards of suit 2; a test that puts one of the same ids in another zone would have one
    // card lying in two places.
    Position p;
    p.pile = {top};
    p.player_hand = std::move(hand);
    p.player_fu = std::move(faceup);
    p.player_fd = std::move(facedown);
    p.opponent_hand = {card_id(14, 2), card_id(13, 2), card_id(12, 2)};
    p.opponent_fd = {card_id(3, 2), card_id(4, 2), card_id(7, 2)};
    return p;
}

TEST(Turn, ResumedGameIsTheUsersTurn) {
    TableHarness table;
    MainGame& game = table.load(turn_position({card_id(9)}, card_id(5, 3)));
    EXPECT_EQ(game.state, 4);
    EXPECT_EQ(table.status(), "Your turn...");
    EXPECT_TRUE(game.pickupButton->visible);
    EXPECT_EQ(game.PlayerPanel->find("Avatar")->picture, game.GoldRing);
    EXPECT_EQ(game.OpponentPanel->find("Avatar")->picture, game.BlueRing);
}

TEST(Turn, SelectionTexts) {
    struct Case {
        std::vector<int> hand;
        int top;
        int sevens_on;
        std::vector<int> taps;
        std::vector<int> selected;
        std::string text;
        bool discard_button;
    };
    const int eight0 = card_id(8, 0), eight1 = card_id(8, 1), eight2 = card_id(8, 2);
    // A 9 tapped after a 4 replaces it because the ranks differ, while three eights add up in the
    // order tapped. A 5 on a 9 stays selected but gets no discard button. With sevens_on at 1, a 7
    // on the pile turns the comparison round, so a 9 is too high. A second tap on the 9 takes it
    // out again.
    const Case cases[] = {
        {{card_id(4), card_id(9)}, card_id(3, 3), 0, {card_id(4), card_id(9)}, {card_id(9)},
         "Click on the pile to discard", true},
        {{eight0, eight1, eight2}, card_id(6, 3), 0, {eight0, eight1, eight2}, {eight0, eight1, eight2},
         "Click on the pile to discard", true},
        {{card_id(5), card_id(11)}, card_id(9, 3), 0, {card_id(5)}, {card_id(5)}, "Card must be greater than or equal",
         false},
        {{card_id(9), card_id(11)}, card_id(7, 3), 1, {card_id(9)}, {card_id(9)}, "Card must be less than or equal",
         false},
        {{card_id(9)}, card_id(7, 3), 1, {card_id(9), card_id(9)}, {}, "Click on cards to select", false},
    };
    for (const Case& c : cases) {
        TableHarness table({{"sevens_on", c.sevens_on}});
        MainGame& game = table.load(turn_position(c.hand, c.top));
        for (int id : c.taps) table.tap(id);
        EXPECT_EQ(ids(game.selected_card), c.selected) << c.text;
        EXPECT_EQ(table.status(), c.text);
        EXPECT_EQ(game.discardButton->visible, c.discard_button) << c.text;
    }
}

TEST(Turn, SevensRuleTurnText) {
    TableHarness table({{"sevens_on", 1}});
    table.load(turn_position({card_id(5)}, card_id(7, 3)));
    EXPECT_EQ(table.status(), "Talbin threw a 7\nyou must throw a lower card...");
}

TEST(Turn, FaceUpCardTappedWhileHoldingAHandOnlyRewritesTheText) {
    TableHarness table;
    MainGame& game = table.load(turn_position({card_id(9)}, card_id(5, 3), {card_id(11)}));
    table.tap(card_id(9));
    // Face-up cards come into play once the hand is empty; until then a tap on one must leave the
    // selected 9 alone.
    table.tap(card_id(11));
    EXPECT_EQ(ids(game.selected_card), std::vector<int>{card_id(9)});
    EXPECT_EQ(table.status(), "Click on the pile to discard");
}

// The user throws his last hand card, then takes a face-down card.
void throw_card(TableHarness& table, int id) {
    table.tap(id);
    table.press("Discard_Click");
    table.settle();
}

TEST(Turn, FaceDownCards) {
    struct Case {
        int thrown, taken;
        std::string text;
        int state_after;
        bool selected;
    };
    // The hand holds one card and the deck is empty, so the throw leaves the user with his
    // face-down cards. A 10 burns the pile and a 2 resets it, so the 4 can follow; a second 6 may
    // join the first. The 4 neither matches nor beats the Jack, so the turn passes and the state
    // becomes 5.
    const Case cases[] = {
        {card_id(10), card_id(4), "Click on pile to discard...", 4, true},
        {card_id(2), card_id(4), "2 resets, put down your next card", 4, true},
        {card_id(6), card_id(6, 1), "Since you got another one you can put it down", 4, true},
        {card_id(11), card_id(4), "Talbin is discarding...", 5, false},
    };
    for (const Case& c : cases) {
        TableHarness table;
        MainGame& game = table.load(turn_position({c.thrown}, card_id(3, 3), {}, {c.taken, card_id(13, 0)}));
        throw_card(table, c.thrown);
        ASSERT_EQ(table.status(), "Pickup a face down card");
        table.tap(c.taken);
        EXPECT_EQ(table.status(), c.text);
        EXPECT_EQ(game.state, c.state_after) << c.text;
        EXPECT_EQ(!game.selected_card.empty() && game.selected_card[0] == &game.Cards[c.taken], c.selected) << c.text;
        if (c.selected) {
            EXPECT_TRUE(game.discardButton->visible);
        }
        if (c.state_after == 4) {
            EXPECT_TRUE(contains(game.Playerhand, &game.Cards[c.taken]));
        }
    }
}

TEST(Turn, DecliningTheMatchingFaceDownCardPassesTheTurn) {
    TableHarness table;
    MainGame& game = table.load(turn_position({card_id(6)}, card_id(3, 3), {}, {card_id(6, 1), card_id(13)}));
    throw_card(table, card_id(6));
    table.tap(card_id(6, 1));
    // The first tap took the card up and offered it; tapping the offered card again is how the
    // user declines. settle() is not called afterwards, so that state 5 is read before the
    // computer has finished its turn.
    ASSERT_TRUE(game.just_this_card);
    table.tap(card_id(6, 1));
    EXPECT_EQ(game.state, 5);
    EXPECT_TRUE(contains(game.Playerhand, &game.Cards[card_id(6, 1)]));
}

TEST(Turn, DrawnMatchIsOfferedAndCanBeDeclined) {
    TableHarness table;
    Position p = turn_position({card_id(6), card_id(9), card_id(12)}, card_id(3, 3));
    // The throw leaves two cards in hand, and the card drawn to refill it matches the 6 just
    // thrown, which is what brings about the offer. The deck is drawn from its back.
    p.deck = {card_id(4, 1), card_id(6, 1)};  // the 6 is drawn first
    MainGame& game = table.load(p);
    throw_card(table, card_id(6));
    EXPECT_EQ(table.status(), "You drew another 6\nClick on pile to discard");
    EXPECT_EQ(ids(game.selected_card), std::vector<int>{card_id(6, 1)});
    EXPECT_TRUE(game.Cards[card_id(6, 1)].highlighted);
    EXPECT_TRUE(game.discardButton->visible);
    table.tap(card_id(6, 1));
    EXPECT_EQ(game.state, 5);
}

// An offer lets only the offered cards be thrown: a tap on another card leaves it where it is.
TEST(Turn, AnOfferTakesNoOtherCard) {
    // In both rows the other card would be a legal throw by rank, a 9 on a 6 and an Ace on a Jack,
    // so it is the offer alone that keeps it from being selected.
    struct Case {
        const char* name;
        std::vector<int> hand, faceup, deck;
        int thrown, offered, other;
    };
    const Case cases[] = {
        {"drawn 6, a 9 tapped", {card_id(6), card_id(9), card_id(13)}, {}, {card_id(8, 1), card_id(6, 1)}, card_id(6),
         card_id(6, 1), card_id(9)},
        {"face-up Jack, a face-up Ace tapped", {}, {card_id(11), card_id(11, 1), card_id(14)}, {}, card_id(11),
         card_id(11, 1), card_id(14)},
    };
    for (const Case& c : cases) {
        TableHarness table;
        Position p = turn_position(c.hand, card_id(4, 3), c.faceup, {card_id(3)});
        p.deck = c.deck;
        MainGame& game = table.load(p);
        throw_card(table, c.thrown);
        ASSERT_TRUE(game.just_this_card) << c.name;
        ASSERT_EQ(ids(game.selected_card), std::vector<int>{c.offered}) << c.name;
        table.tap(c.other);
        EXPECT_EQ(ids(game.selected_card), std::vector<int>{c.offered}) << c.name;
        EXPECT_TRUE(game.just_this_card) << c.name;
        table.press("Discard_Click");
        table.frames_until([&] { return !game.discarding; });
        // The computer has thrown on top since.
        std::vector<int> pile = ids(game.Pile);
        // On a shorter pile resize(3) would pad with zeros, and 0 is a card id too, so the length
        // is asserted first.
        ASSERT_GE(pile.size(), 3u) << c.name;
        pile.resize(3);
        EXPECT_EQ(pile,
                  (std::vector<int>{card_id(4, 3), c.thrown, c.offered}))
            << c.name;
        EXPECT_TRUE(contains(game.Playerhand, &game.Cards[c.other]) || contains(game.PlayerFU, &game.Cards[c.other]))
            << c.name;
    }
}

// The offer is used up by its throw: when the added card makes four of a kind and burns the pile,
// the user throws again with a free choice.
TEST(Turn, AcceptedOfferThatBurnsLeavesTheNextChoiceFree) {
    TableHarness table;
    Position p = turn_position({card_id(6), card_id(9), card_id(12)}, card_id(6, 3));
    // Two 6s lie in the pile, the thrown one makes three, and the 6 at the back of the deck is
    // drawn and offered as the fourth.
    p.pile.insert(p.pile.begin(), card_id(6, 1));
    p.deck = {card_id(4, 1), card_id(6, 2)};
    MainGame& game = table.load(p);
    throw_card(table, card_id(6));
    ASSERT_TRUE(game.just_this_card);
    table.press("Discard_Click");
    table.settle();
    ASSERT_EQ(table.status(), "4 of a kind clears, restart the pile...");
    ASSERT_TRUE(game.Pile.empty());
    // Were the flag still set, the tap on the 9 below would be ignored, as in the test above.
    EXPECT_FALSE(game.just_this_card);
    table.tap(card_id(9));
    EXPECT_EQ(ids(game.selected_card), std::vector<int>{card_id(9)});
    EXPECT_EQ(table.status(), "Click on the pile to discard");
    table.press("Discard_Click");
    table.settle();
    // The front is the bottom of the pile. It is read instead of the top because the computer may
    // have thrown on the 9 by now.
    EXPECT_EQ(ids(game.Pile).front(), card_id(9));
}

TEST(Turn, FaceUpMatchIsOffered) {
    // With an empty hand the face-up cards are thrown directly. After the first Jack the others of
    // that rank come selected together: one left gives the singular text, two give the plural, and
    // the 5 stays out.
    struct Case {
        std::vector<int> face_up;
        std::vector<int> offered;
        std::string status;
    } cases[] = {
        {{card_id(11), card_id(11, 1), card_id(5)}, {card_id(11, 1)},
         "You can add your face-up Jack.\n Click on pile to discard"},
        {{card_id(11), card_id(11, 1), card_id(11, 2)}, {card_id(11, 1), card_id(11, 2)},
         "You can add your face-up Jack's.\n Click on pile to discard"},
    };
    for (const Case& c : cases) {
        TableHarness table;
        MainGame& game = table.load(turn_position({}, card_id(3, 3), c.face_up));
        table.tap(card_id(11));
        table.press("Discard_Click");
        table.settle();
        EXPECT_EQ(table.status(), c.status);
        EXPECT_EQ(ids(game.selected_card), c.offered);
        EXPECT_TRUE(game.discardButton->visible);
    }
}

// Waits begun while the table starts last their full time however long the app ran before.
TEST(Turn, WaitsAtSceneStartLastTheirFullTimeLateInTheApp) {
    // At 60 frames a second, 120 frames are two seconds and 30 are half a second. A wait reckoned
    // from the start of the app instead of from its own beginning would already be over after the
    // three seconds on the menu.
    struct Case {
        const char* what;
        Position position;
        bool deal;
        long frames;
    } cases[] = {
        {"forced pick-up", turn_position({card_id(4), card_id(8)}, card_id(12, 3)), false, 120},
        {"deal's pause after the shuffle", {}, true, 30},
    };
    for (const Case& c : cases) {
        TableHarness table;
        table.frame = 180;  // three seconds on the menu
        table.test.clock.set(3);
        MainGame& game = c.deal ? table.load() : table.load(c.position);
        // The deal's first card starts flying when the pause is over.
        const auto done = [&] { return c.deal ? !game.cards_moving.empty() : !game.waiting_for_pickup; };
        EXPECT_EQ(table.frames_until(done), c.frames) << c.what;
    }
}

TEST(Turn, ForcedPickUpHappensTwoSecondsLater) {
    TableHarness table;
    MainGame& game = table.load(turn_position({card_id(4), card_id(8)}, card_id(12, 3)));
    EXPECT_EQ(table.status(), "Sorry, you have to pick up the pile");
    EXPECT_TRUE(game.waiting_for_pickup);
    EXPECT_TRUE(game.pickupButton->visible);
    EXPECT_EQ(table.frames_until([&] { return !game.waiting_for_pickup; }), 120);
    table.settle();
    // The user's two cards and the Queen from the pile make three; the empty deck adds nothing.
    EXPECT_EQ(game.Playerhand.size(), 3u);
    EXPECT_TRUE(game.Pile.empty() || game.state == 4);
    EXPECT_TRUE(game.undo_data.empty());  // a forced pick-up is not saved
}

TEST(Turn, SecondPickUpPressStartsNothing) {
    TableHarness table;
    MainGame& game = table.load(turn_position({card_id(4), card_id(8)}, card_id(12, 3)));
    // Loading has already begun the timed pick-up, so the timer and both presses ask for the same
    // one.
    table.press("pickup_click");
    table.step();
    table.press("pickup_click");
    table.press("Discard_Click");
    table.settle();
    // One pick-up, one turn for the computer, and the user's turn again.
    EXPECT_EQ(game.state, 4);
    EXPECT_EQ(partition_fault(game), "");
    // Two cards of the user, one on the pile and three of the computer make 6. With no deck to
    // draw from and nothing burnt, the sum holds wherever the cards moved.
    EXPECT_EQ(game.Playerhand.size() + game.Pile.size() + game.Opponenthand.size(), 6u);
}

TEST(Turn, PileTapDuringTheComputersTurnDoesNothing) {
    TableHarness table;
    MainGame& game = table.load(turn_position({card_id(9), card_id(4)}, card_id(5, 3)));
    table.tap(card_id(9));
    table.press("Discard_Click");
    table.press("Discard_Click");  // a second tap while the 9 flies
    // The presses that follow fall in the computer's turn, when neither the pile nor the pick-up
    // button may act for the user.
    table.frames_until([&] { return game.state == 5; });
    table.press("Discard_Click");
    table.press("pickup_click");
    table.settle();
    EXPECT_EQ(partition_fault(game), "");
    EXPECT_EQ(game.state, 4);
}

TEST(Undo, RestoresTheTableBeforeAPickUp) {
    TableHarness table;
    MainGame& game = table.load(turn_position({card_id(9)}, card_id(5, 3), {card_id(11)}));
    const std::string before = saved_game_text(game, "Talbin", 4);
    table.press("pickup_click");
    // The record is taken before the cards move, so right after the press it equals the earlier
    // text, both in memory and in the store.
    EXPECT_EQ(game.undo_data, before);
    EXPECT_EQ(table.test.store.get_text("current_game"), before);
    table.settle();
    ASSERT_EQ(game.state, 4);
    table.press("undo_click");
    EXPECT_EQ(saved_game_text(game, "Talbin", 4), before);
    EXPECT_EQ(table.status(), "Replay last turn...");
    EXPECT_TRUE(game.undo_data.empty());
    table.press("undo_click");  // nothing left to undo
    EXPECT_EQ(saved_game_text(game, "Talbin", 4), before);
    EXPECT_EQ(partition_fault(game), "");
}

TEST(Undo, AfterTheComputerBurnedThePile) {
    TableHarness table;
    Position p = turn_position({card_id(9), card_id(4)}, card_id(5, 3));
    // Against the 9 the computer's 4 and 5 are too low, which leaves it the 10, so the burn does
    // not depend on how it chooses.
    p.opponent_hand = {card_id(10, 3), card_id(4, 3), card_id(5, 2)};
    p.pile = {card_id(3, 1), card_id(5, 3)};
    MainGame& game = table.load(p);
    const std::string before = saved_game_text(game, "Talbin", 4);
    table.tap(card_id(9));
    table.press("Discard_Click");
    table.settle();
    ASSERT_EQ(game.state, 4);
    ASSERT_TRUE(contains(game.Cleared, &game.Cards[card_id(9)]));  // the computer's 10 burnt it
    table.press("undo_click");
    EXPECT_EQ(saved_game_text(game, "Talbin", 4), before);
    for (int id : {card_id(3, 1), card_id(5, 3)}) EXPECT_TRUE(game.Cards[id].node->visible);
    EXPECT_EQ(partition_fault(game), "");
}

TEST(Undo, AfterTheUsersOwnBurnAndIgnoredWhileAMoveRuns) {
    TableHarness table;
    MainGame& game = table.load(turn_position({card_id(10), card_id(4)}, card_id(5, 3)));
    const std::string before = saved_game_text(game, "Talbin", 4);
    table.tap(card_id(10));
    table.press("Discard_Click");
    table.step();
    table.press("undo_click");  // the 10 is still flying
    // The press neither stops the flight nor uses up the record, which the later undo still finds.
    EXPECT_TRUE(game.discarding);
    table.settle();
    EXPECT_EQ(table.status(), "10 clears, restart the pile...");
    EXPECT_EQ(game.state, 4);
    table.press("undo_click");
    EXPECT_EQ(saved_game_text(game, "Talbin", 4), before);
    EXPECT_EQ(partition_fault(game), "");
}

TEST(Undo, ButtonShowsOnlyOnTheUsersTurnWithARecord) {
    for (int undo_on : {0, 1}) {
        TableHarness table({{"undo_on", undo_on}});
        MainGame& game = table.load(turn_position({card_id(9), card_id(4)}, card_id(5, 3)));
        table.step();
        EXPECT_FALSE(game.undoButton->visible);
        table.tap(card_id(9));
        table.press("Discard_Click");
        table.step();
        // The record exists from the throw on, so with the setting on the button shows while the 9
        // still flies, although a press at that moment is ignored.
        EXPECT_EQ(game.undoButton->visible, undo_on == 1);
        table.frames_until([&] { return game.state == 5; });
        table.step();
        EXPECT_FALSE(game.undoButton->visible);
    }
}

}  // namespace
}  // namespace valcor::testing
