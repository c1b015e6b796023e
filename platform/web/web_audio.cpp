/*
 * Synthesizes every clip once at construction and hands the samples to the page under the clip's
 * name, so that playing one later passes only the name.
 */
#include "platform/web/web_audio.h"

#include "platform/sound_synth.h"
#include "platform/web/page_bridge.h"

namespace valcor::web {

namespace {
constexpr int sample_rate = 44100;
}

WebAudio::WebAudio() {
    for (const std::string& name : clip_names()) {
        const std::vector<float> samples = synthesize(name, sample_rate);
        valcor_js_audio_add(name.c_str(), samples.data(), static_cast<int>(samples.size()), sample_rate);
    }
}

void WebAudio::play(const std::string& clip) { valcor_js_audio_play(clip.c_str()); }

}  // namespace valcor::web
