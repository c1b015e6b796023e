/*
 * Checks the card rules through tables of cases: each row names cards by value, a fresh deck turns
 * the values into card pointers, and the rule's answer is compared with the one in the row. Piles
 * are listed from bottom to top, so the last value is the one to be beaten. The last test differs:
 * it keeps one table through all its rows, and each edit starts from what the row before it left.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "table/rules.h"

namespace valcor {
namespace {

// Cards by value; the n-th card of a value is the one of the n-th suit.
struct Deck52 : TableZones {
    // The n-th use of a value takes the card 13 places further on: {5, 9, 5} gives ids 3, 7 and
    // 16. A value may appear at most four times in one call, since a fifth would index past the
    // deck. Each call counts afresh, and the pointers last only as long as this deck.
    Zone of(std::vector<int> values) {
        Zone zone;
        int used[15] = {};
        for (int v : values) zone.push_back(&Cards[(v - 2) + 13 * used[v]++]);
        return zone;
    }
};

TEST(Rules, LegalMove) {
    struct Case {
        std::vector<int> selection;
        std::vector<int> pile;
        bool sevens_on;
        bool legal;
    };
    // Without sevens_on a card must equal or beat the top, except that a 2, a 10 or four of a kind
    // goes on higher cards too. With sevens_on the limit turns round only while a 7 is on top: a 6
    // may go on it and an 8 may not, but a 7 may then also go on a king.
    const Case cases[] = {
        {{}, {5}, false, false},
        {{3}, {}, false, true},
        {{9}, {9}, false, true},
        {{8}, {9}, false, false},
        {{2}, {14}, false, true},
        {{10}, {13}, false, true},
        {{3, 3, 3, 3}, {13}, false, true},
        {{3, 3, 3}, {13}, false, false},
        {{6}, {7}, true, true},
        {{7}, {7}, true, true},
        {{8}, {7}, true, false},
        {{2}, {7}, true, true},
        {{10}, {7}, true, true},
        {{9, 9, 9, 9}, {7}, true, true},
        {{7}, {13}, true, true},
        {{7}, {13}, false, false},
        {{8}, {7}, false, true},
        {{6}, {7}, false, false},
    };
    for (const Case& c : cases) {
        Deck52 t;
        const Zone pile = t.of(c.pile);
        Zone selection;
        // The pile fills from the first suit and the selection from the last, so the two never
        // share a card: a 9 on a 9 is id 46 on id 7. The search has no lower bound and relies on
        // selection and pile together holding at most four of a value.
        for (int v : c.selection) {
            // selection cards from suits the pile does not use
            int n = 3;
            while (contains(pile, &t.Cards[(v - 2) + 13 * n]) || contains(selection, &t.Cards[(v - 2) + 13 * n])) --n;
            selection.push_back(&t.Cards[(v - 2) + 13 * n]);
        }
        EXPECT_EQ(legal_move(selection, pile, c.sevens_on), c.legal)
            << "selection of " << c.selection.size() << " x " << (c.selection.empty() ? 0 : c.selection[0])
            << " on " << (c.pile.empty() ? 0 : c.pile.back()) << " sevens " << c.sevens_on;
    }
}

TEST(Rules, LowestPlayableCard) {
    struct Case {
        std::vector<int> hand;
        int min;
        std::vector<int> pile;
        bool sevens_on;
        int expected_value;  // 0: none
    };
    // Twos and tens are held back while an ordinary card will do: {2, 4, 9} on a 2 gives the 4,
    // and {5, 10, 12} gives the 10 only once the queen is too low for a king. On a 7 with
    // sevens_on the lowest card not above it is taken, so {9, 6, 5} gives the 5.
    const Case cases[] = {
        {{5, 10, 12}, 12, {12}, false, 12},
        {{5, 10, 12}, 13, {13}, false, 10},
        {{2, 4, 9}, 2, {2}, false, 4},
        {{2, 2}, 2, {2}, false, 2},
        {{2, 10, 10}, 3, {}, false, 10},
        {{3, 8, 14}, 9, {9}, true, 14},
        {{9, 6, 5}, 7, {7}, true, 5},
        {{9, 8}, 7, {7}, true, 0},
        {{9, 8, 10}, 7, {7}, true, 10},
        {{4, 5}, 13, {13}, false, 0},
        {{}, 3, {}, false, 0},
    };
    for (const Case& c : cases) {
        Deck52 t;
        const Zone hand = t.of(c.hand);
        Zone pile;
        for (int v : c.pile) pile.push_back(&t.Cards[(v - 2) + 13 * 3]);
        const Card* found = get_lowest_greater_than_or_equal_to(hand, c.min, pile, c.sevens_on);
        EXPECT_EQ(found ? found->value : 0, c.expected_value) << "min " << c.min;
    }
}

// No ordinary card reaches 14 here, so the choice falls to the special cards. Of the tens with ids
// 8 and 34 the higher id wins, and a 2 is used only when there is no ten.
TEST(Rules, FallbackIsTheTenOfHighestIdElseTheTwo) {
    Deck52 t;
    const Zone hand{&t.Cards[13], &t.Cards[0], &t.Cards[8], &t.Cards[34], &t.Cards[5]};  // 2, 2, 10, 10, 7
    EXPECT_EQ(get_lowest_greater_than_or_equal_to(hand, 14, {}, false)->id, 34);
    const Zone twos{&t.Cards[13], &t.Cards[0], &t.Cards[5]};
    EXPECT_EQ(get_lowest_greater_than_or_equal_to(twos, 14, {}, false)->id, 13);
}

TEST(Rules, MustPickUp) {
    struct Case {
        std::vector<int> hand, faceup;
        int top;  // 0: empty pile
        bool sevens_on;
        bool must;
    };
    // An empty pile never has to be picked up, while a player with neither hand nor face-up cards
    // must take one that is not empty. Four threes on a king count as having to pick up, although
    // legal_move accepts them as a throw: only single cards are weighed here.
    const Case cases[] = {
        {{4, 8}, {}, 12, false, true},
        {{4, 10}, {}, 12, false, false},
        {{4, 2}, {}, 12, false, false},
        {{3, 3, 3, 3}, {}, 13, false, true},
        {{4, 8}, {14}, 12, false, true},  // face-up cards do not count while the hand holds cards
        {{}, {7}, 13, true, false},
        {{}, {7}, 13, false, true},
        {{}, {}, 5, false, true},
        {{}, {}, 0, false, false},
        {{9}, {}, 0, false, false},
        {{9, 8}, {}, 7, true, true},
        {{9, 7}, {}, 7, true, false},
    };
    for (const Case& c : cases) {
        Deck52 t;
        const Zone hand = t.of(c.hand), faceup = t.of(c.faceup);
        Zone pile;
        if (c.top) pile.push_back(&t.Cards[(c.top - 2) + 13 * 3]);
        EXPECT_EQ(must_pick_up(hand, faceup, pile, c.sevens_on), c.must) << "top " << c.top;
    }
}

TEST(Rules, PileEffects) {
    struct Case {
        std::vector<int> pile;
        PileEffect effect;
    };
    // Where two effects could apply, a ten on top comes before four of a kind, and four of a kind
    // comes before a two. Only the top cards matter: a 9 beneath four fives changes nothing, and a
    // 2 covered by a 6 has no effect.
    const Case cases[] = {
        {{}, PileEffect::None},
        {{5, 5, 5, 5}, PileEffect::FourOfAKind},
        {{9, 5, 5, 5, 5}, PileEffect::FourOfAKind},
        {{5, 5, 5, 2}, PileEffect::Two},
        {{5, 5, 5}, PileEffect::None},
        {{10, 10, 10, 10}, PileEffect::Ten},
        {{3, 10}, PileEffect::Ten},
        {{2, 2, 2, 2}, PileEffect::FourOfAKind},
        {{6, 2}, PileEffect::Two},
        {{2, 6}, PileEffect::None},
    };
    for (const Case& c : cases) {
        Deck52 t;
        EXPECT_EQ(pile_effect(t.of(c.pile)), c.effect) << c.pile.size() << " cards";
    }
}

TEST(Rules, SortListAndNames) {
    Deck52 t;
    const Zone list{&t.Cards[26], &t.Cards[0], &t.Cards[12], &t.Cards[0], &t.Cards[13]};  // 2, 2, A, 2, 2
    // Card 0 is listed twice and comes out once. Equal values are ordered by id, and the flag
    // reverses the whole order, ties included.
    EXPECT_EQ(ids(SortList(list, false)), (std::vector<int>{0, 13, 26, 12}));
    EXPECT_EQ(ids(SortList(list, true)), (std::vector<int>{12, 26, 13, 0}));
    EXPECT_EQ(get_display_value(10), "10");
    EXPECT_EQ(get_display_value(11), "Jack");
    EXPECT_EQ(get_display_value(12), "Queen");
    EXPECT_EQ(get_display_value(13), "King");
    EXPECT_EQ(get_display_value(14), "Ace");
    EXPECT_EQ(get_display_value(15), "");
    EXPECT_EQ(how_many_in_hand({}, 5), 0);
    EXPECT_EQ(how_many_in_hand(t.of({5, 9, 5}), 5), 2);
}

TEST(ZoneIds, FollowEveryEditOfTheirZoneAndOnlyThatZone) {
    Deck52 t;
    Card* c = t.Cards.data();
    t.Playerhand = {&c[0], &c[1], &c[2]};
    t.Deck = {&c[3], &c[4], &c[5]};
    const ZoneIds hand{t.Playerhand};
    EXPECT_EQ(hand.get(), (CardList{0, 1, 2}));
    struct Case {
        const char* what;
        std::function<void(TableZones&)> edit;
    };
    // Most keep the zone's size, so that only its count of edits tells them apart.
    const Case cases[] = {
        {"two cards swapped", [](TableZones& z) { z.Playerhand.swap_at(0, 2); }},
        {"sorted in place", [](TableZones& z) { sort_high_to_low(z.Playerhand); }},
        {"copied over by a zone of the same size", [](TableZones& z) { z.Playerhand = z.Deck; }},
        {"moved over", [&](TableZones& z) { z.Playerhand = Zone{&c[9], &c[8], &c[7]}; }},
        {"a card taken and another added", [&](TableZones& z) {
             z.Playerhand.pop_back();
             z.Playerhand.push_back(&c[20]);
         }},
        {"another zone edited", [&](TableZones& z) { z.Deck.push_back(&c[30]); }},
        {"moved away", [](TableZones& z) { Zone taken = std::move(z.Playerhand); }},
        {"a card added", [&](TableZones& z) { z.Playerhand.push_back(&c[40]); }},
        {"emptied", [](TableZones& z) { z.Playerhand.clear(); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        c[0].Highlight();  // not an edit of any zone: the ids stand
        // Asking before the edit brings the ids up to date with the old contents, so the second
        // call has to notice the edit by itself. Both are compared with ids worked out afresh from
        // the zone.
        EXPECT_EQ(hand.get(), card_ids(t.Playerhand));
        k.edit(t);
        EXPECT_EQ(hand.get(), card_ids(t.Playerhand));
    }
}

}  // namespace
}  // namespace valcor
