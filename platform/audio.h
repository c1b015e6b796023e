#pragma once
#include <string>
#include <vector>

namespace valcor {

// Short sound clips by name ("click", "deal", ...). Controllers decide whether sound is on.
class Audio {
public:
    virtual ~Audio() = default;
    virtual void play(const std::string& clip) = 0;
};

// Keeps what was played: the headless runs use it, tests read it.
class RecordingAudio final : public Audio {
public:
    void play(const std::string& clip) override { played.push_back(clip); }
    std::vector<std::string> played;
};

}  // namespace valcor
