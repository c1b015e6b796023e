/*
 * Judges throws, pick-ups, burns and the opening seat on lists of card ids. Searches and sorting
 * first turn a list into a 64-bit set with one bit per card, so the order of a hand doesn't affect
 * them. The order of the pile does: its last card is the top, and its last four decide a burn.
 * must_pick_up relies on the same lowest-card search that the computer uses for its throws.
 */
#include "core/play_rules.h"

#include "core/card_ranks.h"

namespace valcor {

// The bits of the cards in rank order sort the list and drop its repeats.
CardList SortList(const CardList& list, bool hightolow) {
    std::uint64_t bits = ranks_of(list);
    CardList out;
    if (hightolow) {
        while (bits) {
            // The highest set bit is the highest card: for bits 5 and 3, countl_zero gives 58 and
            // 63 - 58 = 5. The loop stops at zero, where this would give -1.
            const int rank = 63 - std::countl_zero(bits);
            out.push_back(id_of_rank(rank));
            bits &= ~(std::uint64_t{1} << rank);
        }
    } else {
        while (bits) {
            const int rank = std::countr_zero(bits);
            out.push_back(id_of_rank(rank));
            // Clears the lowest set bit, the one just added.
            bits &= bits - 1;
        }
    }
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
    // Only the first card is read, so the caller must make sure that the selection holds a single
    // value.
    const int value = card_value_of(selection.front());
    const bool special = selection.size() == 4 || value == 2 || value == 10 || (sevens_on && value == 7);
    // On an active 7 an 8 fails, but four 8s pass as special; another 7 passes as special too.
    if (sevens_active(pile, sevens_on)) return value < 7 || special;
    return special || value >= top_value(pile);
}

int get_lowest_greater_than_or_equal_to(const CardList& hand, int min, const CardList& pile, bool sevens_on) {
    return lowest_playable(ranks_of(hand), min, sevens_active(pile, sevens_on));
}

namespace {
// A 2 or a 10 is always found when nothing else plays; a 7 with the sevens rule may still play.
bool row_can_play(const CardList& row, const CardList& pile, bool sevens_on) {
    if (get_lowest_greater_than_or_equal_to(row, top_value(pile), pile, sevens_on) >= 0) return true;
    // Under a queen the search passes over a 7 as too low, though the sevens rule lets it be
    // thrown on anything.
    return sevens_on && row.count_value(7) > 0;
}
}  // namespace

bool must_pick_up(const CardList& hand, const CardList& faceup, const CardList& pile, bool sevens_on) {
    if (pile.empty()) return false;
    if (!hand.empty()) return !row_can_play(hand, pile, sevens_on);
    // With a pile lying and both rows empty there is nothing to throw, whatever is still face
    // down.
    if (faceup.empty()) return true;
    return !row_can_play(faceup, pile, sevens_on);
}

PileEffect pile_effect(const CardList& pile) {
    if (pile.empty()) return PileEffect::None;
    const int top = top_value(pile);
    if (top == 10) return PileEffect::Ten;
    // This test comes before the one for a 2, so four 2s burn the pile instead of resetting it.
    // The size check also keeps end() - 4 inside the list.
    if (pile.size() >= 4 &&
        std::all_of(pile.end() - 4, pile.end(), [top](int id) { return card_value_of(id) == top; }))
        return PileEffect::FourOfAKind;
    if (top == 2) return PileEffect::Two;
    return PileEffect::None;
}

int opening_seat(const CardList& hand0, const CardList& hand1) {
    const CardList empty{};
    const int u = get_lowest_greater_than_or_equal_to(hand0, 3, empty, false);
    const int c = get_lowest_greater_than_or_equal_to(hand1, 3, empty, false);
    // Seat 0 also opens when neither hand has a card, so this test must come first.
    if (c < 0) return 0;
    if (u < 0) return 1;
    return card_value_of(u) <= card_value_of(c) ? 0 : 1;
}

}  // namespace valcor
