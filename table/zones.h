#pragma once
// The card lists of a table. The first nine partition the 52 cards; the last three are
// auxiliary lists whose members also lie in one of the nine.
#include <array>
#include <string>
#include <vector>

#include "table/card.h"

namespace valcor {

using Zone = std::vector<Card*>;

bool contains(const Zone& zone, const Card* card);
// Removes every occurrence.
void remove_card(Zone& zone, const Card* card);
std::vector<int> ids(const Zone& zone);
int top_value(const Zone& pile);  // 0 for an empty pile

struct TableZones {
    std::array<Card, card_count> Cards;
    Zone Deck, Pile, Cleared, Playerhand, PlayerFU, PlayerFD, Opponenthand, OpponentFU, OpponentFD;
    Zone selected_card, lastdealt, cards_moving;

    TableZones();
    TableZones(const TableZones&) = delete;
    TableZones& operator=(const TableZones&) = delete;

    void clear_zones();
    std::array<Zone*, 9> play_zones();
    std::array<const Zone*, 9> play_zones() const;
    static const std::array<const char*, 9>& play_zone_names();
};

// Empty when every card lies in exactly one of the nine zones, or in none while it flies;
// otherwise a description of the first fault.
std::string partition_fault(const TableZones& table);

}  // namespace valcor
