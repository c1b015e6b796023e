#include "core/play_rules.h"

namespace valcor {

CardList SortList(const CardList& list, bool hightolow) {
    std::array<std::int8_t, card_count> sorted{};
    std::copy(list.begin(), list.end(), sorted.begin());
    const auto end = sorted.begin() + list.size();
    // Ordering by value then id is ordering by (value, id) as one number.
    const auto key = [](int id) { return card_value_of(id) * 64 + id; };
    std::sort(sorted.begin(), end, [&](int a, int b) { return key(a) < key(b); });
    CardList out;
    const auto last = std::unique(sorted.begin(), end);
    if (hightolow)
        for (auto it = last; it != sorted.begin();) out.push_back(*--it);
    else
        for (auto it = sorted.begin(); it != last; ++it) out.push_back(*it);
    return out;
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

bool sevens_active(const CardList& pile, bool sevens_on) { return sevens_on && top_value(pile) == 7; }

bool legal_move(const CardList& selection, const CardList& pile, bool sevens_on) {
    if (selection.empty()) return false;
    if (pile.empty()) return true;
    const int value = card_value_of(selection.front());
    const bool special = selection.size() == 4 || value == 2 || value == 10 || (sevens_on && value == 7);
    if (sevens_active(pile, sevens_on)) return value < 7 || special;
    return special || value >= top_value(pile);
}

int get_lowest_greater_than_or_equal_to(const CardList& hand, int min, const CardList& pile, bool sevens_on) {
    if (min == 2) min = 3;
    const bool sevens = sevens_active(pile, sevens_on);
    int fallback = -1;
    for (int id : SortList(hand, false)) {
        const int value = card_value_of(id);
        if (sevens ? value <= 7 : value >= min && value != 10) return id;
        if (value == 10 || value == 2) fallback = id;
    }
    return fallback;
}

namespace {
bool row_can_play(const CardList& row, const CardList& pile, bool sevens_on) {
    if (get_lowest_greater_than_or_equal_to(row, top_value(pile), pile, sevens_on) >= 0) return true;
    return std::any_of(row.begin(), row.end(), [sevens_on](int id) {
        const int value = card_value_of(id);
        return value == 2 || value == 10 || (sevens_on && value == 7);
    });
}
}  // namespace

bool must_pick_up(const CardList& hand, const CardList& faceup, const CardList& pile, bool sevens_on) {
    if (pile.empty()) return false;
    if (!hand.empty()) return !row_can_play(hand, pile, sevens_on);
    if (faceup.empty()) return true;
    return !row_can_play(faceup, pile, sevens_on);
}

PileEffect pile_effect(const CardList& pile) {
    if (pile.empty()) return PileEffect::None;
    const int top = top_value(pile);
    if (top == 10) return PileEffect::Ten;
    if (pile.size() >= 4 &&
        std::all_of(pile.end() - 4, pile.end(), [top](int id) { return card_value_of(id) == top; }))
        return PileEffect::FourOfAKind;
    if (top == 2) return PileEffect::Two;
    return PileEffect::None;
}

int opening_seat(const CardList& hand0, const CardList& hand1) {
    const CardList empty;
    const int u = get_lowest_greater_than_or_equal_to(hand0, 3, empty, false);
    const int c = get_lowest_greater_than_or_equal_to(hand1, 3, empty, false);
    if (c < 0) return 0;
    if (u < 0) return 1;
    return card_value_of(u) <= card_value_of(c) ? 0 : 1;
}

}  // namespace valcor
