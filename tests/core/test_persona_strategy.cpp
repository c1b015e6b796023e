/*
 * Checks how the personas' traits steer two decisions: which cards to throw, and which three to
 * lay face up before play. Cards deals concrete card ids from lists of values, the strategy
 * functions choose among them, and values() turns the choice back into card values. Suits
 * therefore never matter to a result, but the order of the chosen cards does.
 */
#include <gtest/gtest.h>

#include "core/persona_roster.h"
#include "core/persona_strategy.h"

namespace valcor {
namespace {

struct Cards {
    int used[15] = {};
    // Cards of these values, each value from the next unused suit.
    CardList of(std::vector<int> values) {
        CardList list;
        // An id is the value less 2, plus 13 for each suit already used: the first 5 is 3, the
        // second 16. A value can be dealt four times from one Cards; a fifth would get an id past
        // 51.
        for (int v : values) list.push_back((v - 2) + 13 * used[v]++);
        return list;
    }
    // A pile of `size` cards with `top` on top (fillers are 3s and 4s).
    CardList pile(int size, int top) {
        std::vector<int> values;
        // Fillers alternate from a 4, so a pile of 9 uses up all four 4s and all four 3s. That is
        // the largest pile the deck's suits allow here.
        for (int i = 0; i < size - 1; ++i) values.push_back(i % 2 ? 3 : 4);
        values.push_back(top);
        return of(values);
    }
};

std::vector<int> values(const CardList& list) {
    std::vector<int> out;
    for (int id : list) out.push_back(card_value_of(id));
    return out;
}

TEST(Strategy, ThrowsByPersona) {
    struct Case {
        std::string persona;
        std::vector<int> hand;  // any order: it is sorted high to low as the table keeps it
        int pile_size, top;
        bool sevens_on;
        std::vector<int> thrown;
    };
    // Adanne's last two rows differ only in pile size: the 2 goes on 8 cards and the 10 on 9,
    // which pins the threshold between them.
    const Case cases[] = {
        {"Talbin", {5, 5, 5}, 0, 0, false, {5}},
        {"Brannic", {5, 5, 5}, 0, 0, false, {5, 5, 5}},
        {"Fayella", {9, 9, 13}, 1, 8, false, {9}},
        {"Ilvena", {13, 13, 4}, 0, 0, false, {4}},
        {"Ilvena", {13, 13}, 0, 0, false, {13, 13}},
        {"Ilvena", {13, 13}, 1, 12, false, {13}},
        {"Adanne", {14, 14}, 1, 12, false, {14}},
        {"Ostrel", {14, 14}, 1, 12, false, {14, 14}},
        // a 2 found while holding a 2 and a 10, sevens rule on a 7
        {"Talbin", {2, 10, 9}, 3, 7, true, {2}},
        {"Fayella", {2, 10, 9}, 3, 7, true, {2}},
        {"Corvella", {2, 10, 9}, 3, 7, true, {2}},
        {"Brannic", {2, 10, 9}, 3, 7, true, {2}},
        {"Ilvena", {2, 10, 9}, 3, 7, true, {2}},
        {"Ostrel", {2, 10, 9}, 3, 7, true, {10}},
        {"Dravin", {2, 10, 9}, 3, 7, true, {10}},
        {"Holdwin", {2, 10, 9}, 3, 7, true, {10}},
        {"Adanne", {2, 10, 9}, 8, 7, true, {2}},
        {"Adanne", {2, 10, 9}, 9, 7, true, {10}},
        // a 10 found on a high card while holding a 2
        {"Brannic", {2, 10, 4}, 1, 13, false, {10}},
        {"Mirelda", {2, 10, 4}, 1, 9, false, {10}},
        {"Mirelda", {2, 10, 9}, 3, 7, true, {2}},
        {"Kovrin", {2, 10, 9}, 3, 7, true, {2}},
        // several 10s or 2s: only one goes
        {"Brannic", {10, 10, 4}, 1, 13, false, {10}},
        {"Brannic", {2, 2, 4}, 1, 13, false, {2}},
        // nothing plays: pick up
        {"Thaddor", {4, 5, 6}, 1, 13, false, {}},
    };
    for (const Case& c : cases) {
        Cards t;
        // The pile and the hand come from the same Cards, so no id is in both; a new Cards for
        // each case frees the suits again.
        const CardList pile = c.pile_size ? t.pile(c.pile_size, c.top) : CardList{};
        const CardList hand = SortList(t.of(c.hand), true);
        EXPECT_EQ(values(choose_throw(hand, {}, pile, persona_traits(c.persona), c.sevens_on)), c.thrown)
            << c.persona << " with " << c.hand.size() << " cards on " << c.top << " (" << c.pile_size << " cards)";
    }
}

TEST(Strategy, FromTheFaceUpRowEveryPersonaThrowsAllOfTheValue) {
    // Talbin throws one 5 out of three from the hand, yet both 6s are expected here, with the hand
    // empty and the row the only source.
    for (const Persona& persona : persona_roster) {
        Cards t;
        const CardList faceup = t.of({6, 13, 6});
        const CardList pile = t.pile(1, 5);
        EXPECT_EQ(values(choose_throw({}, faceup, pile, persona_traits(persona.name), false)), (std::vector<int>{6, 6}))
            << persona.name;
    }
}

TEST(Strategy, FaceUpRowChoice) {
    struct Case {
        std::string persona;
        std::vector<int> hand, faceup;
        std::vector<int> chosen_faceup;
    };
    // The three are picked from hand and row together: Talbin takes the 10 from the hand beside
    // the 13 and 9, and keeps the 2 in hand.
    const Case cases[] = {
        {"Adanne", {10, 3, 5}, {10, 14, 4}, {10, 10, 14}},
        {"Ilvena", {10, 3, 5}, {6, 14, 4}, {10, 14, 6}},
        {"Ostrel", {3, 5, 7}, {9, 12, 4}, {12, 9, 7}},
        {"Holdwin", {2, 5, 7}, {9, 2, 4}, {2, 2, 9}},
        {"Talbin", {10, 2, 7}, {9, 13, 4}, {13, 10, 9}},
    };
    for (const Case& c : cases) {
        Cards t;
        const CardList hand = t.of(c.hand), faceup = t.of(c.faceup);
        auto [new_hand, new_faceup] = choose_face_up(hand, faceup, persona_traits(c.persona));
        EXPECT_EQ(values(new_faceup), c.chosen_faceup) << c.persona;
        EXPECT_EQ(new_hand.size(), 3u);
        // Compared by id, not value, since a value may rightly be on both sides.
        for (int id : new_hand) EXPECT_FALSE(new_faceup.contains(id));
        EXPECT_EQ(new_hand, SortList(new_hand, true));  // the rest, highest first
    }
}

}  // namespace
}  // namespace valcor
