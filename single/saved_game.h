#pragma once
// The saved game against the computer: one tagged text under "current_game".
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/game_model.h"
#include "table/zones.h"

namespace valcor {

// The content between the first opening and the first closing tag; empty when either is missing
// or out of order.
std::string get_xml_data(const std::string& data, const std::string& tag);

// The elements of a saved table in the order they are written after "opponent" and "state".
inline constexpr std::array<const char*, 9> saved_zone_tags{
    "deck", "pile", "playerfacedowncards", "playerfaceupcards", "computer1facedowncards", "computer1faceupcards",
    "playerhand", "computer1hand", "cleared"};

std::string saved_game_text(const TableZones& table, const std::string& opponent, int state);
// The same text written over `out`, which keeps its room from one save to the next.
void write_saved_game_text(std::string& out, const TableZones& table, const std::string& opponent, int state);
// What play again stores: the same persona, a new deal.
std::string new_game_text(const std::string& opponent);

// The contents of the zones' elements (in the order of saved_zone_tags) and of the state, each as
// get_xml_data gives it, found in one pass over the text: a table is read back at every undo.
struct SavedElements {
    std::array<std::string_view, saved_zone_tags.size()> zones;
    std::string_view state;
};
SavedElements saved_elements(std::string_view text);

// The state element: 0 when empty or missing, nullopt when it is not a decimal integer.
std::optional<int> saved_state(const std::string& text);

// The saved table as the game model holds it: the nine zones and the state (Dealing when the state
// is not a number), or nullopt unless every id is a decimal number of a card and each of the 52
// cards is listed exactly once.
std::optional<valcor::Table> saved_table(const std::string& text);

}  // namespace valcor
