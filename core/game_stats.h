#pragma once
// The win and loss counters under "game_stats": one tagged element per counter, in the order each
// was first recorded.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace valcor {

// A stored count: decimal digits only. Anything else is no count at all.
std::optional<std::int64_t> parse_count(std::string_view text);

// The statistics text with one more win (suffix "_wins") or loss ("_losses") against opponent.
// A count that is not a number starts again at 1; a count never passes the 32-bit limit.
std::string add_to_counter(std::string text, std::string_view opponent, std::string_view suffix);

// wins x 100 / (wins + losses), rounded down; 0 without games. Texts that are not counts read as 0.
std::int64_t percent_value(std::string_view wins, std::string_view losses);

}  // namespace valcor
