#pragma once
// The game's synthesized clips through WebAudio. The page starts its audio at the first touch,
// as browsers allow; a clip played before that is not heard.
#include "platform/audio.h"

namespace valcor::web {

class WebAudio final : public Audio {
public:
    WebAudio();
    void play(const std::string& clip) override;
};

}  // namespace valcor::web
