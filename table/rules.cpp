#include "table/rules.h"

#include <algorithm>

namespace valcor {

CardList card_ids(const Zone& zone) {
    // Gathered in a local array: a store into the list returned might alias the zone, and the loop
    // would read the zone again at every card.
    std::int8_t ids[card_count];
    const std::size_t count = std::min(zone.size(), std::size_t{card_count});
    for (std::size_t i = 0; i < count; ++i) ids[i] = static_cast<std::int8_t>(zone[i]->id);
    return CardList(ids, count);
}

namespace {
bool lower_card(const Card* a, const Card* b) { return a->value != b->value ? a->value < b->value : a->id < b->id; }
}  // namespace

Zone SortList(const Zone& list, bool hightolow) {
    std::vector<Card*> sorted(list.begin(), list.end());
    std::sort(sorted.begin(), sorted.end(), lower_card);
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    if (hightolow) std::reverse(sorted.begin(), sorted.end());
    return Zone(std::move(sorted));
}

void sort_high_to_low(Zone& zone) {
    // The order SortList(zone, true) gives, without a second list: each card has its own key.
    zone.sort_unique([](const Card* a, const Card* b) { return lower_card(b, a); });
}

int how_many_in_hand(const Zone& hand, int value) {
    return static_cast<int>(std::count_if(hand.begin(), hand.end(), [value](const Card* c) { return c->value == value; }));
}

bool sevens_active(const Zone& pile, bool sevens_on) { return sevens_on && top_value(pile) == 7; }

bool legal_move(const Zone& selection, const Zone& pile, bool sevens_on) {
    return legal_move(card_ids(selection), card_ids(pile), sevens_on);
}

Card* get_lowest_greater_than_or_equal_to(const Zone& hand, int min, const Zone& pile, bool sevens_on) {
    const int id = get_lowest_greater_than_or_equal_to(card_ids(hand), min, card_ids(pile), sevens_on);
    const auto it = std::find_if(hand.begin(), hand.end(), [id](const Card* c) { return c->id == id; });
    return it == hand.end() ? nullptr : *it;
}

bool must_pick_up(const Zone& hand, const Zone& faceup, const Zone& pile, bool sevens_on) {
    return must_pick_up(card_ids(hand), card_ids(faceup), card_ids(pile), sevens_on);
}

PileEffect pile_effect(const Zone& pile) { return pile_effect(card_ids(pile)); }

}  // namespace valcor
