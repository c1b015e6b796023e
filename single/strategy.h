#pragma once
// The computer's decisions on the table's card objects (the rules themselves are the model's, in
// core/persona_strategy.h).
#include <string_view>
#include <utility>

#include "core/persona_strategy.h"
#include "core/zones.h"

namespace valcor {

// Splits the computer's hand and face-up cards into {hand, face-up row}.
std::pair<Zone, Zone> choose_face_up(const Zone& hand, const Zone& faceup, std::string_view persona);

bool computer_has_2_and_10(const Zone& hand);
Card* get_computers_10(const Zone& hand);

// The cards the computer throws on this pile, in throwing order; empty when it must pick up.
Zone choose_throw(const Zone& hand, const Zone& faceup, const Zone& pile, std::string_view persona, bool sevens_on);

}  // namespace valcor
