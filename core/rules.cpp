/*
 * Applies the rules of play to zones of card pointers. Sorting works on a copy of the zone and
 * moves only pointers, so a returned card is the very one held in the caller's zone. The search
 * for the lowest playable card walks that sorted copy, and must_pick_up builds on it through
 * row_can_play. Every pointer in a zone must be valid, as the values are read without a null
 * check.
 */
#include "core/rules.h"

#include <algorithm>

namespace valcor {

Zone SortList(const Zone& list, bool hightolow) {
    Zone sorted = list;
    std::sort(sorted.begin(), sorted.end(), [](const Card* a, const Card* b) {
        return a->value != b->value ? a->value < b->value : a->id < b->id;
    });
    // unique removes only neighbours, so it needs the sort before it; a card listed twice has
    // equal keys and ends up side by side.
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    if (hightolow) std::reverse(sorted.begin(), sorted.end());
    return sorted;
}

std::string get_display_value(int value) {
    if (value >= 2 && value <= 10) return std::to_string(value);
    switch (value) {
        case 11: return "Jack";
        case 12: return "Queen";
        case 13: return "King";
        case 14: return "Ace";
        default: return {};
    }
}

int how_many_in_hand(const Zone& hand, int value) {
    return static_cast<int>(std::count_if(hand.begin(), hand.end(), [value](const Card* c) { return c->value == value; }));
}

bool sevens_active(const Zone& pile, bool sevens_on) { return sevens_on && top_value(pile) == 7; }

bool legal_move(const Zone& selection, const Zone& pile, bool sevens_on) {
    if (selection.empty()) return false;
    if (pile.empty()) return true;
    const int value = selection.front()->value;
    const bool special = selection.size() == 4 || value == 2 || value == 10 || (sevens_on && value == 7);
    if (sevens_active(pile, sevens_on)) return value < 7 || special;
    return special || value >= top_value(pile);
}

Card* get_lowest_greater_than_or_equal_to(const Zone& hand, int min, const Zone& pile, bool sevens_on) {
    // On a pile topped by a 2 anything plays, but a minimum of 2 would pick a 2 first and waste
    // it.
    if (min == 2) min = 3;
    const bool sevens = sevens_active(pile, sevens_on);
    Card* fallback = nullptr;
    for (Card* card : SortList(hand, false)) {
        // An active 7 ignores min, and a 2 then counts as an ordinary low card and is returned
        // first.
        if (sevens ? card->value <= 7 : card->value >= min && card->value != 10) return card;
        // Values ascend, so a 10 replaces a 2 noted earlier. With min 11, the values 2, 5, 10, 13
        // give the 13; without it, the 10.
        if (card->value == 10 || card->value == 2) fallback = card;
    }
    return fallback;
}

namespace {
bool row_can_play(const Zone& row, const Zone& pile, bool sevens_on) {
    if (get_lowest_greater_than_or_equal_to(row, top_value(pile), pile, sevens_on)) return true;
    return std::any_of(row.begin(), row.end(), [sevens_on](const Card* c) {
        return c->value == 2 || c->value == 10 || (sevens_on && c->value == 7);
    });
}
}  // namespace

bool must_pick_up(const Zone& hand, const Zone& faceup, const Zone& pile, bool sevens_on) {
    if (pile.empty()) return false;
    // While the hand has cards, a playable face-up card doesn't help.
    if (!hand.empty()) return !row_can_play(hand, pile, sevens_on);
    if (faceup.empty()) return true;
    return !row_can_play(faceup, pile, sevens_on);
}

PileEffect pile_effect(const Zone& pile) {
    if (pile.empty()) return PileEffect::None;
    const int top = pile.back()->value;
    // A 10 is tested first, so four 10s report Ten.
    if (top == 10) return PileEffect::Ten;
    if (pile.size() >= 4 && std::all_of(pile.end() - 4, pile.end(), [top](const Card* c) { return c->value == top; }))
        return PileEffect::FourOfAKind;
    if (top == 2) return PileEffect::Two;
    return PileEffect::None;
}

}  // namespace valcor
