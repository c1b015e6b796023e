#pragma once
// The win and loss counts per persona, kept as tagged text under "game_stats".
#include <string>

namespace valcor {

// The statistics text with one more on the counter of `opponent` ("_wins" or "_losses").
std::string add_to_count(const std::string& stats, const std::string& opponent, const std::string& suffix);

}  // namespace valcor
