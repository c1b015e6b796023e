#pragma once
// The rules of play on lists of card ids. They read and change nothing.
#include <string>

#include "core/card_list.h"

namespace valcor {

// The distinct cards ordered by value, then id, ascending; reversed when hightolow.
CardList SortList(const CardList& list, bool hightolow);

std::string get_display_value(int value);
inline int top_value(const CardList& pile) { return pile.empty() ? 0 : card_value_of(pile.back()); }

// A 7 on top with the sevens rule on: the next throw must be 7 or lower (or special).
bool sevens_active(const CardList& pile, bool sevens_on);

// Whether the selection (cards of one value) may be thrown on the pile.
bool legal_move(const CardList& selection, const CardList& pile, bool sevens_on);

// The cheapest card that beats `min`, keeping 10s and 2s back; a 10, else a 2, when nothing else
// plays. -1 when the list has none of these.
int get_lowest_greater_than_or_equal_to(const CardList& hand, int min, const CardList& pile, bool sevens_on);

// Whether a player with this hand and face-up row has nothing to throw on the pile. Four equal
// cards count by their single value only.
bool must_pick_up(const CardList& hand, const CardList& faceup, const CardList& pile, bool sevens_on);

enum class PileEffect { None, Ten, FourOfAKind, Two };
PileEffect pile_effect(const CardList& pile);

// The seat that opens: the one whose lowest card of 3 or more (other than a 10; failing that a 10,
// failing that a 2) is lower. A tie, or no card on either side, goes to seat 0.
int opening_seat(const CardList& hand0, const CardList& hand1);

}  // namespace valcor
