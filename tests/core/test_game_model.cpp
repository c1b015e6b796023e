/*
 * Checks the rules of a card game on small hand-made tables: a test builds a position, applies a
 * move and compares the returned events, the state and the card zones. Positions are written as
 * card values, and a counter shared by the whole table turns them into distinct card ids. A move
 * that is not legal must return an empty event list and leave the table's cards alone, which
 * several tests rely on. The last test plays whole games between two computer seats and checks the
 * same rules after each move.
 */
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/game_model.h"
#include "core/persona_strategy.h"

namespace valcor {
namespace {

// Builds tables by card values: each value's n-th use takes the card of the n-th suit, so every
// card named appears once.
struct Cards {
    // Indexed by the value itself, 2 to 14, so the first two entries stay unused.
    int used[15] = {};
    CardList of(std::vector<int> values) {
        CardList out;
        // Ids run through 13 values per suit: the first 9 is 7, the second 7 + 13 = 20. A table
        // may use a value at most four times, since a fifth 9 would get id 59, past the last card,
        // 51.
        for (int v : values) out.push_back((v - 2) + 13 * used[v]++);
        return out;
    }
};

// Seat 0 is the user and seat 1 the opponent. The cases below fill these fields by position, in
// the order hand, face-up, face-down for either seat, then pile, deck, state and the two options.
// Reordering the fields would give the cases another meaning, often without an error from the
// compiler.
struct Position {
    std::vector<int> hand0 = {}, faceup0 = {}, facedown0 = {}, hand1 = {}, faceup1 = {}, facedown1 = {}, pile = {};
    std::vector<int> deck = {};  // the last is the top card
    State state = State::UserTurn;
    bool sevens_on = false, pickup_on = false;
};

struct Built {
    Table table;
    Cards cards;
};

// Lays out the zones in a fixed order from one counter, so equal values in different zones become
// different cards: with a 9 in the user's hand and a 9 on the pile, the hand gets id 7 and the
// pile id 20. It does not work out waiting_for_pickup; a test that needs the flag sets it itself.
Built build(const Position& s) {
    Built b;
    Table& t = b.table;
    t.hand[0] = b.cards.of(s.hand0);
    t.faceup[0] = b.cards.of(s.faceup0);
    t.facedown[0] = b.cards.of(s.facedown0);
    t.hand[1] = b.cards.of(s.hand1);
    t.faceup[1] = b.cards.of(s.faceup1);
    t.facedown[1] = b.cards.of(s.facedown1);
    t.Pile = b.cards.of(s.pile);
    t.Deck = b.cards.of(s.deck);
    t.state = s.state;
    t.sevens_on = s.sevens_on;
    t.pickup_on = s.pickup_on;
    return b;
}

// Keeps the order of the list, so comparing a pile this way also checks which card is on top, the
// last one.
std::vector<int> values(const CardList& list) {
    std::vector<int> out;
    for (int id : list) out.push_back(card_value_of(id));
    return out;
}

std::vector<EventKind> kinds(const Events& events) {
    std::vector<EventKind> out;
    for (const Event& e : events) out.push_back(e.kind);
    return out;
}

// The id of the first card of that value in a list.
int card(const CardList& list, int value) {
    for (int id : list)
        if (card_value_of(id) == value) return id;
    // Card ids start at 0, so -1 cannot be mistaken for a card.
    return -1;
}

TEST(GameModel, WhichMovesAreLegal) {
    struct Case {
        const char* name;
        Position setup;
        int seat;
        // Picks the move from the built table.
        Move (*move)(const Table&);
        bool legal;
    };
    // Neighbouring cases mostly differ in one condition, which shows what decides. With the sevens
    // rule on, a 7 on the pile refuses an 8 and takes a 6, the reverse of the usual order. A
    // voluntary pick-up depends on the option, while a forced one, with 4 and 8 against a Queen,
    // is legal without it. In the opening, a hand of 2, 10, 10 has only 2s and 10s and so may
    // start with a 10.
    const Case cases[] = {
        {"equal value", {{9, 4}, {}, {}, {5}, {}, {}, {9}}, 0,
         [](const Table& t) { return Move::throw_cards({card(t.hand[0], 9)}); }, true},
        {"lower value", {{8, 4}, {}, {}, {5}, {}, {}, {9}}, 0,
         [](const Table& t) { return Move::throw_cards({card(t.hand[0], 8)}); }, false},
        {"cards of two values together", {{9, 9, 4}, {}, {}, {5}, {}, {}, {6}}, 0,
         [](const Table& t) { return Move::throw_cards(SortList(t.hand[0], true)); }, false},
        {"not the seat to move", {{9}, {}, {}, {9}, {}, {}, {5}}, 1,
         [](const Table& t) { return Move::throw_cards({t.hand[1][0]}); }, false},
        {"face-up card while the hand holds cards", {{4}, {9}, {}, {5}, {}, {}, {5}}, 0,
         [](const Table& t) { return Move::throw_cards({t.faceup[0][0]}); }, false},
        {"face-up card once the hand is empty", {{}, {9}, {}, {5}, {}, {}, {5}}, 0,
         [](const Table& t) { return Move::throw_cards({t.faceup[0][0]}); }, true},
        {"a card of the other seat", {{4}, {}, {}, {9}, {}, {}, {5}}, 0,
         [](const Table& t) { return Move::throw_cards({t.hand[1][0]}); }, false},
        {"the same card twice", {{9, 4}, {}, {}, {5}, {}, {}, {5}}, 0,
         [](const Table& t) { return Move::throw_cards({card(t.hand[0], 9), card(t.hand[0], 9)}); }, false},
        {"sevens rule: 8 on a 7", {{8, 4}, {}, {}, {5}, {}, {}, {7}, {}, State::UserTurn, true}, 0,
         [](const Table& t) { return Move::throw_cards({card(t.hand[0], 8)}); }, false},
        {"sevens rule: 6 on a 7", {{6, 4}, {}, {}, {5}, {}, {}, {7}, {}, State::UserTurn, true}, 0,
         [](const Table& t) { return Move::throw_cards({card(t.hand[0], 6)}); }, true},
        {"opening: not the lowest card", {{4, 5, 9}, {}, {}, {6}, {}, {}, {}, {}, State::UserOpens}, 0,
         [](const Table& t) { return Move::throw_cards({card(t.hand[0], 5)}); }, false},
        {"opening: one of two lowest cards", {{4, 4, 9}, {}, {}, {6}, {}, {}, {}, {}, State::UserOpens}, 0,
         [](const Table& t) { return Move::throw_cards({card(t.hand[0], 4)}); }, true},
        {"opening: 2, 10, 10 opens with a 10", {{2, 10, 10}, {}, {}, {6}, {}, {}, {}, {}, State::UserOpens}, 0,
         [](const Table& t) { return Move::throw_cards({card(t.hand[0], 10)}); }, true},
        {"four 3s on a King, but the user must pick up", {{3, 3, 3, 3}, {}, {}, {5}, {}, {}, {13}}, 0,
         [](const Table& t) { return Move::throw_cards(t.hand[0]); }, false},
        {"voluntary pick-up with the option off", {{9}, {}, {}, {5}, {}, {}, {5}}, 0,
         [](const Table&) { return Move::pick_up(); }, false},
        {"voluntary pick-up with the option on", {{9}, {}, {}, {5}, {}, {}, {5}, {}, State::UserTurn, false, true}, 0,
         [](const Table&) { return Move::pick_up(); }, true},
        {"forced pick-up with the option off", {{4, 8}, {}, {}, {5}, {}, {}, {12}}, 0,
         [](const Table&) { return Move::pick_up(); }, true},
        {"pick-up of an empty pile", {{9}, {}, {}, {5}, {}, {}, {}, {}, State::UserTurn, false, true}, 0,
         [](const Table&) { return Move::pick_up(); }, false},
        {"the computer may always pick up", {{9}, {}, {}, {5}, {}, {}, {5}, {}, State::OpponentTurn}, 1,
         [](const Table&) { return Move::pick_up(); }, true},
        {"turning over with hand and face-up row empty", {{}, {}, {6, 8}, {5}, {}, {}, {5}}, 0,
         [](const Table& t) { return Move::turn_over(t.facedown[0][1]); }, true},
        {"turning over while a face-up card is left", {{}, {9}, {6}, {5}, {}, {}, {5}}, 0,
         [](const Table& t) { return Move::turn_over(t.facedown[0][0]); }, false},
        {"a face-down card thrown blind", {{}, {}, {6}, {5}, {}, {}, {5}}, 0,
         [](const Table& t) { return Move::throw_cards({t.facedown[0][0]}); }, false},
        {"no offer to accept", {{9}, {}, {}, {5}, {}, {}, {5}}, 0, [](const Table&) { return Move::accept(); }, false},
        {"no offer to decline", {{9}, {}, {}, {5}, {}, {}, {5}}, 0, [](const Table&) { return Move::decline(); }, false},
        {"swap a hand card with a face-up card", {{9, 4, 5}, {6, 7, 8}, {}, {}, {}, {}, {}, {}, State::Rearranging}, 0,
         [](const Table& t) { return Move::swap(t.hand[0][0], t.faceup[0][2]); }, true},
        {"swap two face-up cards", {{9, 4, 5}, {6, 7, 8}, {}, {}, {}, {}, {}, {}, State::Rearranging}, 0,
         [](const Table& t) { return Move::swap(t.faceup[0][0], t.faceup[0][2]); }, true},
        {"swap two hand cards", {{9, 4, 5}, {6, 7, 8}, {}, {}, {}, {}, {}, {}, State::Rearranging}, 0,
         [](const Table& t) { return Move::swap(t.hand[0][0], t.hand[0][1]); }, false},
        {"swap once play has begun", {{9, 4, 5}, {6, 7, 8}, {}, {}, {}, {}, {}, {}, State::UserTurn}, 0,
         [](const Table& t) { return Move::swap(t.hand[0][0], t.faceup[0][0]); }, false},
    };
    for (const Case& c : cases) {
        Built b = build(c.setup);
        // Play would have set this flag when the turn reached the user, but these tables start in
        // the middle of a game. It matters for the four 3s on a King: they must be refused because
        // the user already has to pick up. Other states, such as the opening or the opponent's
        // turn, leave it off.
        b.table.waiting_for_pickup = b.table.seat_must_pick_up(0) && c.setup.state == State::UserTurn;
        const Move move = c.move(b.table);
        EXPECT_EQ(legal(b.table, c.seat, move), c.legal) << c.name;
        const Table before = b.table;
        // Only refused moves are applied here, to see that they change neither the pile nor the
        // seat's hand. What legal moves lead to is checked by the tests below.
        if (!c.legal) {
            EXPECT_TRUE(apply(b.table, c.seat, move).empty()) << c.name;
            EXPECT_EQ(b.table.Pile, before.Pile) << c.name;
            EXPECT_EQ(b.table.hand[c.seat], before.hand[c.seat]) << c.name;
        }
    }
}

// Throw a 6 on a 4 and draw a 6: only the drawn 6 may follow, not a 9 of the hand.
TEST(GameModel, AnOfferAllowsOnlyTheOfferedCards) {
    // The deck's top card is its last, so the 6 is drawn first. The 8 beneath it has another value
    // and cannot prolong the offer once the second 6 is thrown.
    Built b = build({{6, 9, 13}, {}, {}, {5, 5, 5}, {}, {}, {4}, {8, 6}});
    Table& t = b.table;
    // Looked up before the throw, because afterwards the same search of the hand could no longer
    // find this 6.
    const int six = card(t.hand[0], 6), nine = card(t.hand[0], 9);
    const Events thrown = apply(t, 0, Move::throw_cards({six}));
    EXPECT_EQ(kinds(thrown), (std::vector<EventKind>{EventKind::Thrown, EventKind::Drawn, EventKind::Offer}));
    ASSERT_EQ(t.offer.size(), 1u);
    EXPECT_EQ(card_value_of(t.offer[0]), 6);
    EXPECT_EQ(thrown[2].source, OfferSource::Drawn);
    // An open offer keeps the turn with the user until it is accepted or declined.
    EXPECT_EQ(t.state, State::UserTurn);

    EXPECT_FALSE(legal(t, 0, Move::throw_cards({nine})));
    EXPECT_TRUE(apply(t, 0, Move::throw_cards({nine})).empty());
    EXPECT_EQ(values(t.Pile), (std::vector<int>{4, 6}));
    // Adding the 9 to the offered 6 is refused as well: an offer cannot be used to bring in
    // another card.
    EXPECT_FALSE(legal(t, 0, Move::throw_cards({t.offer[0], nine})));

    // Copied before accepting, since the move uses up the offer.
    const int drawn_six = t.offer[0];
    const Events accepted = apply(t, 0, Move::accept());
    EXPECT_EQ(accepted[0].cards, CardList{drawn_six});
    EXPECT_EQ(values(t.Pile), (std::vector<int>{4, 6, 6}));
    EXPECT_TRUE(accepted.has(EventKind::TurnPassed));
    EXPECT_EQ(t.state, State::OpponentTurn);
    // With the offer settled, the limit to the offered cards is lifted too.
    EXPECT_FALSE(t.just_this_card());
}

TEST(GameModel, WhatFollowsAThrow) {
    struct Case {
        const char* name;
        Position setup;
        int seat;
        int value;  // thrown: every card of this value in the seat's playing row
        std::vector<EventKind> events;
        State state;
        std::vector<int> pile, cleared;
    };
    using E = EventKind;
    // The decks are empty, so no Drawn event shows up. In the first case the 10 joins the two 9s
    // and the three go to Cleared in that order. Winning is tested before burning: a last 10 on a
    // 5 leaves both on the pile. The seats also differ once their open cards are gone: the user is
    // told to turn a card over and stays on turn, while the computer takes a face-down card within
    // the same move.
    const Case cases[] = {
        {"a 10 burns, the user throws again", {{10, 4, 5}, {}, {}, {6}, {}, {}, {9, 9}}, 0, 10,
         {E::Thrown, E::Burnt, E::MoveAgain}, State::UserTurn, {}, {9, 9, 10}},
        {"four of a kind across throws burns", {{5, 4, 8}, {}, {}, {6}, {}, {}, {5, 5, 5}}, 0, 5,
         {E::Thrown, E::Burnt, E::MoveAgain}, State::UserTurn, {}, {5, 5, 5, 5}},
        {"three 5s and a 2 reset", {{2, 4, 8}, {}, {}, {6}, {}, {}, {5, 5, 5}}, 0, 2,
         {E::Thrown, E::Reset, E::MoveAgain}, State::UserTurn, {5, 5, 5, 2}, {}},
        {"a plain throw passes the turn", {{9, 4, 8}, {}, {}, {6}, {}, {}, {5}}, 0, 9,
         {E::Thrown, E::TurnPassed}, State::OpponentTurn, {5, 9}, {}},
        {"the last card wins before its effect", {{10}, {}, {}, {6}, {}, {}, {5}}, 0, 10, {E::Thrown, E::Won},
         State::UserWon, {5, 10}, {}},
        {"no hand and no face-up card left: turn over", {{9}, {}, {3}, {6}, {}, {}, {5}}, 0, 9,
         {E::Thrown, E::MustTurnOver}, State::UserTurn, {5, 9}, {}},
        {"both face-up Jacks together: none left to offer", {{}, {11, 11, 3}, {4}, {6}, {}, {}, {5}}, 0, 11,
         {E::Thrown, E::TurnPassed}, State::OpponentTurn, {5, 11, 11}, {}},
        {"the computer burns with nothing left: takes a face-down card and throws again",
         {{9}, {}, {}, {10}, {}, {4, 6}, {5}, {}, State::OpponentTurn}, 1, 10,
         {E::Thrown, E::Burnt, E::TurnedOver, E::MoveAgain}, State::OpponentTurn, {}, {5, 10}},
        {"the computer plays out its face-up row: takes a face-down card, the turn passes",
         {{9}, {}, {}, {}, {8}, {4, 6}, {5}, {}, State::OpponentTurn}, 1, 8,
         {E::Thrown, E::TurnedOver, E::TurnPassed}, State::UserTurn, {5, 8}, {}},
        {"the computer gets no offer", {{9}, {}, {}, {}, {8, 8}, {4}, {5}, {}, State::OpponentTurn}, 1, 8,
         {E::Thrown, E::TurnedOver, E::TurnPassed}, State::UserTurn, {5, 8, 8}, {}},
        {"the turn passes to a user who must pick up", {{4, 8}, {}, {}, {12, 3}, {}, {}, {11}, {}, State::OpponentTurn},
         1, 12, {E::Thrown, E::TurnPassed, E::MustPickUp}, State::UserTurn, {11, 12}, {}},
    };
    for (const Case& c : cases) {
        Built b = build(c.setup);
        Table& t = b.table;
        CardList thrown;
        // The row the seat may play from is its hand, or the face-up row once the hand is empty,
        // as in the case of the two Jacks.
        for (int id : t.playing_row(c.seat))
            if (card_value_of(id) == c.value) thrown.push_back(id);
        // Stops the test here, because a refused throw would return no events and the comparisons
        // below would only hide the cause.
        ASSERT_TRUE(legal(t, c.seat, Move::throw_cards(thrown))) << c.name;
        const Events events = apply(t, c.seat, Move::throw_cards(thrown));
        EXPECT_EQ(kinds(events), c.events) << c.name;
        EXPECT_EQ(t.state, c.state) << c.name;
        EXPECT_EQ(values(t.Pile), c.pile) << c.name;
        EXPECT_EQ(values(t.Cleared), c.cleared) << c.name;
    }
}

TEST(GameModel, FaceUpOfferAndTurningOver) {
    // Two Jacks thrown from the face-up row while a third remains: the third is offered.
    {
        Built b = build({{}, {11, 11, 3}, {4}, {6}, {}, {}, {5}});
        Table& t = b.table;
        // One Jack goes onto the 5, which leaves a Jack and a 3 in the row. The remaining Jack
        // matches the card just thrown and is offered.
        const Events events = apply(t, 0, Move::throw_cards({t.faceup[0][0]}));
        ASSERT_TRUE(events.has(EventKind::Offer));
        EXPECT_EQ(t.offer_source, OfferSource::FaceUp);
        EXPECT_EQ(values(t.offer), (std::vector<int>{11}));
        EXPECT_FALSE(legal(t, 0, Move::throw_cards({card(t.faceup[0], 3)})));
        const Events declined = apply(t, 0, Move::decline());
        EXPECT_EQ(kinds(declined), (std::vector<EventKind>{EventKind::TurnPassed}));
        // Declining leaves the offered Jack where it was, next to the 3.
        EXPECT_EQ(t.faceup[0].size(), 2u);
    }
    struct Case {
        const char* name;
        std::vector<int> pile;
        std::vector<EventKind> events;
        State state;
    };
    using E = EventKind;
    // The card turned over is a 6 in all four cases, and only the pile changes. An empty pile or a
    // 2 forces it to be thrown, another 6 makes it an offer, and a Jack, which it cannot beat,
    // ends the turn.
    const Case cases[] = {
        {"on an empty pile it must be thrown", {}, {E::TurnedOver, E::MustThrow}, State::UserTurn},
        {"on a 2 it must be thrown", {9, 2}, {E::TurnedOver, E::MustThrow}, State::UserTurn},
        {"on the same value it may be added", {6}, {E::TurnedOver, E::Offer}, State::UserTurn},
        {"otherwise it stays in the hand and the turn passes", {11}, {E::TurnedOver, E::TurnPassed},
         State::OpponentTurn},
    };
    for (const Case& c : cases) {
        Built b = build({{}, {}, {6, 9}, {5}, {}, {}, c.pile});
        Table& t = b.table;
        const int six = t.facedown[0][0];
        const Events events = apply(t, 0, Move::turn_over(six));
        EXPECT_EQ(kinds(events), c.events) << c.name;
        EXPECT_EQ(t.state, c.state) << c.name;
        // The card moves to the hand whatever follows, even if it must be thrown next: throwing it
        // is a separate move.
        EXPECT_EQ(t.hand[0], CardList{six}) << c.name;
        EXPECT_EQ(t.facedown[0].size(), 1u) << c.name;
    }
}

TEST(GameModel, PickUpTakesThePileAndPassesTheTurn) {
    Built b = build({{4, 8}, {}, {}, {5}, {}, {}, {9, 12}});
    Table& t = b.table;
    // Set by hand, as build leaves it off. Neither the 4 nor the 8 can go on the Queen, so the
    // pick-up is a forced one and needs no option.
    t.waiting_for_pickup = true;
    // A copy, because the move empties the pile that the event is compared with.
    const CardList pile = t.Pile;
    const Events events = apply(t, 0, Move::pick_up());
    EXPECT_EQ(kinds(events), (std::vector<EventKind>{EventKind::PickedUp, EventKind::TurnPassed}));
    EXPECT_EQ(events[0].cards, pile);
    // Both pile cards are higher than those in the hand, so this list is the same whether the hand
    // appends them or sorts them in.
    EXPECT_EQ(values(t.hand[0]), (std::vector<int>{4, 8, 9, 12}));
    EXPECT_TRUE(t.Pile.empty());
    EXPECT_FALSE(t.waiting_for_pickup);
    EXPECT_EQ(t.state, State::OpponentTurn);
}

TEST(GameModel, DealRearrangeAndOpening) {
    Table t = new_table(false, false);
    deal(t);
    EXPECT_EQ(t.state, State::Rearranging);
    // Two seats get three rows of three cards: 52 - 18 = 34. Dealing goes down from 51, so the
    // last three cards dealt are 36, 35 and 34, the opponent's hand.
    EXPECT_EQ(t.Deck.size(), 34u);
    // Card 51 is dealt first, to the user's face-down row.
    EXPECT_EQ(t.facedown[0], (CardList{51, 50, 49}));
    EXPECT_EQ(t.facedown[1], (CardList{48, 47, 46}));
    EXPECT_EQ(t.hand[1], (CardList{36, 35, 34}));
    EXPECT_TRUE(t.partitioned());

    Table seat1_first = new_table(false, false);
    deal(seat1_first, 1);
    EXPECT_EQ(seat1_first.facedown[1], (CardList{51, 50, 49}));

    const int hand_card = t.hand[0][0], faceup_card = t.faceup[0][1];
    const Events swapped = apply(t, 0, Move::swap(hand_card, faceup_card));
    EXPECT_EQ(kinds(swapped), (std::vector<EventKind>{EventKind::Swapped}));
    EXPECT_TRUE(t.hand[0].contains(faceup_card));
    EXPECT_TRUE(t.faceup[0].contains(hand_card));
    // The card from the hand joins the end of the face-up row, not the middle place its partner
    // left.
    EXPECT_EQ(t.faceup[0].back(), hand_card);
    EXPECT_EQ(t.hand[0].size(), 3u);

    struct Case {
        std::vector<int> hand0, hand1;
        int opener;
    };
    // 2s and 10s are passed over while a hand has other cards: 2, 10, 14 counts as an Ace and
    // loses the opening to 3, 10, 2, which counts as a 3. Hands of 10, 10, 2 and 10, 2, 2 both
    // count as 10, and the tie goes to the user.
    const Case cases[] = {
        {{4, 9, 13}, {4, 5, 6}, 0},  // a tie goes to the user
        {{5, 9, 13}, {4, 5, 6}, 1},
        {{2, 10, 14}, {3, 10, 2}, 1},
        {{2, 10, 10}, {2, 2, 14}, 0},  // a hand of 2s and 10s counts its 10
        {{10, 10, 2}, {10, 2, 2}, 0},
        // The opening cards are compared by value: a hand of 2s opens before one whose card is a
        // 10, and that one before a hand whose lowest is a King.
        {{2, 2, 2}, {10, 10, 2}, 0},
        {{10, 10, 2}, {2, 2, 2}, 1},
        {{13, 13, 14}, {10, 10, 10}, 1},
    };
    for (const Case& c : cases) {
        // Both hands draw on one counter, so they share no card; a new one per case keeps values
        // from running past four uses.
        Cards cards;
        EXPECT_EQ(opening_seat(cards.of(c.hand0), cards.of(c.hand1)), c.opener);
    }
    t.state = State::Rearranging;
    start_play(t);
    EXPECT_EQ(t.seat_to_move(), opening_seat(t.hand[0], t.hand[1]));
}

// Makes a text key of a position. An id becomes one character from '0' (48) to 'c' (99), which
// cannot collide with the separator '|' (124). The state is included because the same cards with
// the other seat to move are a different position. Cleared is left out: the cards missing from the
// other zones are the ones in it.
std::string position(const Table& t) {
    std::string out = std::to_string(static_cast<int>(t.state));
    for (const CardList* zone : {&t.Deck, &t.Pile, &t.hand[0], &t.faceup[0], &t.facedown[0], &t.hand[1], &t.faceup[1],
                                 &t.facedown[1]}) {
        out += '|';
        for (int id : *zone) out += static_cast<char>('0' + id);
    }
    return out;
}

// Whole games between two computer seats: every chosen move is legal, no card is lost or
// doubled, and every game ends, unless the greedy choices bring back a position already seen
// (two computers can pass the same cards back and forth for ever).
TEST(GameModel, WholeGamesKeepEveryCardAndEndOrCycle) {
    // The fixed seed makes a failing game number come up again in the next run with the same
    // standard library.
    std::mt19937_64 rng(7);
    int ended = 0;
    for (int game = 0; game < 300; ++game) {
        // The two remainders give the four combinations of the options within the first four
        // games: off and on, on and off, both off, both on.
        Table t = new_table(game % 2 == 1, game % 3 == 0);
        // Seat 0 is the user's elsewhere in these tests, with offers and separate moves for
        // turning cards over; here the computer plays it as well.
        t.computer = {true, true};
        std::vector<int> deck = t.Deck.to_vector();
        std::shuffle(deck.begin(), deck.end(), rng);
        t.Deck = CardList(deck);
        deal(t);
        const PersonaTraits traits[2] = {persona_traits(game % 2 ? "Adanne" : "Talbin"), persona_traits("Ostrel")};
        arrange_face_up(t, 0, traits[0]);
        arrange_face_up(t, 1, traits[1]);
        start_play(t);
        // Starts empty for each game. Inserting a position that is already there reports false,
        // which marks the game as a cycle and ends its loop.
        std::set<std::string> seen;
        bool cycled = false;
        for (int moves = 0; !t.over() && !cycled; ++moves) {
            const int seat = t.seat_to_move();
            // A game that is not over must have a seat to move; the number is used as an index
            // into traits just below.
            ASSERT_GE(seat, 0);
            const Move move = computer_move(t, seat, traits[seat]);
            ASSERT_TRUE(legal(t, seat, move)) << "game " << game << " move " << moves;
            ASSERT_FALSE(apply(t, seat, move).empty());
            ASSERT_TRUE(t.partitioned()) << "game " << game << " move " << moves;
            // Only positions after the deck is used up can come back.
            if (t.Deck.empty()) cycled = !seen.insert(position(t)).second;
            // A bound for a game that neither ends nor repeats a position, which would otherwise
            // hang the test.
            ASSERT_LT(moves, 5000) << "game " << game;
        }
        ended += t.over();
    }
    // Games cut short as cycles are not counted as ended, so at most 49 of the 300 may be cycles.
    EXPECT_GT(ended, 250);
}

}  // namespace
}  // namespace valcor
