/*
 * Keeps the bookkeeping of which card lies where, apart from drawing. Nine play zones are meant to
 * split the deck between them, while selected_card, lastdealt and cards_moving are side lists that
 * may name the same cards again. partition_fault checks that split.
 */
#include "table/zones.h"

#include <algorithm>

namespace valcor {

void remove_card(Zone& zone, const Card* card) { zone.remove(card); }

std::uint64_t card_bits(const Zone& zone) {
    std::uint64_t cards = 0;
    // Order is lost: ids 0 and 3 give 1 + 8 = 9. The one is 64 bits wide so that ids above 31 can
    // be shifted, and ids must stay below 64.
    for (const Card* card : zone) cards |= std::uint64_t{1} << card->id;
    return cards;
}

std::vector<int> ids(const Zone& zone) {
    std::vector<int> out;
    out.reserve(zone.size());
    for (const Card* card : zone) out.push_back(card->id);
    return out;
}

int top_value(const Zone& pile) { return pile.empty() ? 0 : pile.back()->value; }

TableZones::TableZones() {
    for (int id = 0; id < card_count; ++id) {
        Cards[id].id = id;
        Cards[id].value = card_value_of(id);
        Cards[id].highlight_changes = &highlight_changes_;
    }
}

void TableZones::clear_zones() {
    for (Zone* zone : play_zones()) zone->clear();
    selected_card.clear();
    lastdealt.clear();
    cards_moving.clear();
}

std::array<Zone*, 9> TableZones::play_zones() {
    return {&Deck, &Pile, &Cleared, &Playerhand, &PlayerFU, &PlayerFD, &Opponenthand, &OpponentFU, &OpponentFD};
}

std::array<const Zone*, 9> TableZones::play_zones() const {
    return {&Deck, &Pile, &Cleared, &Playerhand, &PlayerFU, &PlayerFD, &Opponenthand, &OpponentFU, &OpponentFD};
}

// The order must match play_zones, because partition_fault uses one index for both.
const std::array<const char*, 9>& TableZones::play_zone_names() {
    static const std::array<const char*, 9> names{"Deck",         "Pile",       "Cleared",   "Playerhand", "PlayerFU",
                                                  "PlayerFD", "Opponenthand", "OpponentFU", "OpponentFD"};
    return names;
}

std::string partition_fault(const TableZones& table) {
    std::array<int, card_count> seen{};
    std::array<int, card_count> where{};
    const auto zones = table.play_zones();
    for (std::size_t z = 0; z < zones.size(); ++z)
        for (const Card* card : *zones[z]) {
            // This comes before the id is used as an index into seen and where.
            if (!card || card < &table.Cards[0] || card > &table.Cards[card_count - 1]) return "a foreign card object";
            const int id = card->id;
            if (seen[id]++) {
                return "card " + std::to_string(id) + " in " + TableZones::play_zone_names()[where[id]] + " and " +
                       TableZones::play_zone_names()[z];
            }
            where[id] = static_cast<int>(z);
        }
    // A card in flight may be in no zone, as long as cards_moving lists it. An empty result means
    // no fault.
    for (int id = 0; id < card_count; ++id)
        if (!seen[id] && !contains(table.cards_moving, &table.Cards[id]))
            return "card " + std::to_string(id) + " is in no zone";
    return {};
}

}  // namespace valcor
