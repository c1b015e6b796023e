#pragma once
// The rules of play on a table's card objects: the same rules as on card ids (core/play_rules.h).
#include <cstdint>
#include <string>

#include "core/play_rules.h"
#include "table/zones.h"

namespace valcor {

CardList card_ids(const Zone& zone);

// The model reads the whole table several times in each move, while most zones stay as they were.
using ZoneIds = ZoneCache<CardList, card_ids>;

// The distinct cards ordered by value, then id, ascending; reversed when hightolow.
Zone SortList(const Zone& list, bool hightolow);
// The same order as SortList(zone, true), made in place.
void sort_high_to_low(Zone& zone);

inline std::string get_display_value(const Card& card) { return get_display_value(card.value); }
int how_many_in_hand(const Zone& hand, int value);

bool sevens_active(const Zone& pile, bool sevens_on);
bool legal_move(const Zone& selection, const Zone& pile, bool sevens_on);
// nullptr when the zone has no card that the rule picks.
Card* get_lowest_greater_than_or_equal_to(const Zone& hand, int min, const Zone& pile, bool sevens_on);
bool must_pick_up(const Zone& hand, const Zone& faceup, const Zone& pile, bool sevens_on);
PileEffect pile_effect(const Zone& pile);

}  // namespace valcor
