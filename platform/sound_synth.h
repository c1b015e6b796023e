#pragma once
// The game's sound clips, made in code: short, soft, and the same on every run.
#include <string>
#include <vector>

namespace valcor {

// Names of every clip the game plays.
const std::vector<std::string>& clip_names();
// Mono samples in [-1, 1] at `rate` per second; empty for a name that is not a clip.
std::vector<float> synthesize(const std::string& clip, int rate);

}  // namespace valcor
