#pragma once
// The computer's decisions: one greedy rule (throw the lowest card that plays), with persona
// deviations at three points.
#include <string_view>
#include <utility>

#include "core/game_model.h"

namespace valcor {

enum class FaceUpPreference { None, Tens, Twos };
enum class PlainThrow { AllOfValue, FoundAlone, HighAloneOnPile };
enum class TwoOrTen { FoundCard, AlwaysTen, TenOnEmptyOrHighPile, FoundUpToEightCards };

struct PersonaTraits {
    FaceUpPreference face_up;
    PlainThrow plain;
    TwoOrTen two_or_ten;
};

PersonaTraits persona_traits(std::string_view persona);

// Splits the computer's hand and face-up cards into {hand, face-up row}.
std::pair<CardList, CardList> choose_face_up(const CardList& hand, const CardList& faceup, const PersonaTraits& traits);

// The cards the computer throws on this pile, in throwing order; empty when it must pick up.
// Cards of one value from the hand go in the order it is held, high to low (higher ids first);
// from the face-up row in the row's order.
CardList choose_throw(const CardList& hand, const CardList& faceup, const CardList& pile, const PersonaTraits& traits,
                      bool sevens_on);

// The computer's move for a seat to move: the opening card alone, or a throw, or the pick-up.
Move computer_move(const Table& table, int seat, const PersonaTraits& traits);
// The computer's face-up row chosen before play; its hand is kept high to low.
void arrange_face_up(Table& table, int seat, const PersonaTraits& traits);

}  // namespace valcor
