#pragma once
// The rules of play shared by both tables. They read zones and change nothing.
#include <string>

#include "core/zones.h"

namespace valcor {

// The distinct cards ordered by value, then id, ascending; reversed when hightolow.
Zone SortList(const Zone& list, bool hightolow);

std::string get_display_value(int value);
inline std::string get_display_value(const Card& card) { return get_display_value(card.value); }
int how_many_in_hand(const Zone& hand, int value);

// A 7 on top with the sevens rule on: the next throw must be 7 or lower (or special).
bool sevens_active(const Zone& pile, bool sevens_on);

bool legal_move(const Zone& selection, const Zone& pile, bool sevens_on);

// The cheapest card that beats `min`, keeping 10s and 2s back; a 10, else a 2, when nothing else
// plays. nullptr when the zone has none of these.
Card* get_lowest_greater_than_or_equal_to(const Zone& hand, int min, const Zone& pile, bool sevens_on);

// Whether a player with this hand and face-up row has nothing to throw on the pile. Four equal
// cards count by their single value only.
bool must_pick_up(const Zone& hand, const Zone& faceup, const Zone& pile, bool sevens_on);

enum class PileEffect { None, Ten, FourOfAKind, Two };
PileEffect pile_effect(const Zone& pile);

}  // namespace valcor
