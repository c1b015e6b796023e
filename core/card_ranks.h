#pragma once
// A set of cards as one bit per card, ordered by value, then suit: the lowest bit is the card that a
// walk upwards by value, then id, meets first. Lets the rules and the computer look at a hand in
// one pass.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>

#include "core/card_list.h"

namespace valcor {

inline constexpr std::array<std::uint64_t, card_count> rank_bit_of = [] {
    std::array<std::uint64_t, card_count> bits{};
    for (int id = 0; id < card_count; ++id) bits[id] = std::uint64_t{1} << ((card_value_of(id) - 2) * 4 + id / 13);
    return bits;
}();
inline constexpr int id_of_rank(int rank) { return rank / 4 + 13 * (rank % 4); }
// The ranks of the four cards of a value, and of every card below a value.
inline constexpr std::uint64_t ranks_of_value(int value) { return std::uint64_t{0xF} << ((value - 2) * 4); }
inline constexpr std::uint64_t ranks_of_values_below(int value) { return (std::uint64_t{1} << ((value - 2) * 4)) - 1; }

inline std::uint64_t ranks_of(const CardList& list) {
    std::uint64_t bits = 0;
    for (int id : list) bits |= rank_bit_of[id];
    return bits;
}

// The cheapest card that beats `min` (3 when 2), keeping 10s and 2s back: the lowest card that may
// be played, else the last 10 passed over, else the last 2; -1 when none.
inline int lowest_playable(std::uint64_t ranks, int min, bool sevens) {
    if (min == 2) min = 3;
    const std::uint64_t below_min = min < 2 ? 0 : ranks_of_values_below(std::min(min, 15));
    const std::uint64_t playable = sevens ? ranks & ranks_of_values_below(8) : ranks & ~below_min & ~ranks_of_value(10);
    if (playable) return id_of_rank(std::countr_zero(playable));
    for (const int value : {10, 2})
        if (const std::uint64_t held = ranks & ranks_of_value(value)) return id_of_rank(63 - std::countl_zero(held));
    return -1;
}

// The cards of one value, the highest id first.
inline CardList cards_of_value_high_first(std::uint64_t ranks, int value) {
    const unsigned suits = static_cast<unsigned>(ranks >> ((value - 2) * 4)) & 0xF;
    CardList out;
    for (int suit = 3; suit >= 0; --suit)
        if (suits >> suit & 1) out.push_back(value - 2 + 13 * suit);
    return out;
}

}  // namespace valcor
