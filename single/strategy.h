#pragma once
// The computer's decisions: one greedy rule (throw the lowest card that plays), with persona
// deviations at three points.
#include <string_view>
#include <utility>

#include "core/zones.h"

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
std::pair<Zone, Zone> choose_face_up(const Zone& hand, const Zone& faceup, std::string_view persona);

bool computer_has_2_and_10(const Zone& hand);
Card* get_computers_10(const Zone& hand);

// The cards the computer throws on this pile, in throwing order; empty when it must pick up.
Zone choose_throw(const Zone& hand, const Zone& faceup, const Zone& pile, std::string_view persona, bool sevens_on);

}  // namespace valcor
