#include <SDL.h>
#include <SDL_mixer.h>

#include <map>
#include <vector>

#include "platform/log.h"
#include "platform/sdl/sdl_app.h"
#include "platform/sound_synth.h"

namespace valcor::sdl {

struct SdlAudio::Device {
    struct Clip {
        std::vector<Uint8> bytes;  // in the device's format; the chunk points into it
        Mix_Chunk* chunk = nullptr;
    };
    std::map<std::string, Clip> clips;
    bool tried = false;
    bool subsystem = false;
    bool open = false;

    ~Device() {
        if (open) {
            Mix_HaltChannel(-1);
            for (auto& [name, clip] : clips) Mix_FreeChunk(clip.chunk);
            Mix_CloseAudio();
        }
        if (subsystem) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    // Converts mono floats to whatever the device opened with.
    bool add(const std::string& name, const std::vector<float>& samples, int rate, Uint16 format, int channels) {
        SDL_AudioCVT cvt;
        if (SDL_BuildAudioCVT(&cvt, AUDIO_F32SYS, 1, rate, format, static_cast<Uint8>(channels), rate) < 0) return false;
        const int length = static_cast<int>(samples.size() * sizeof(float));
        Clip clip;
        clip.bytes.resize(static_cast<std::size_t>(length) * std::max(cvt.len_mult, 1));
        SDL_memcpy(clip.bytes.data(), samples.data(), static_cast<std::size_t>(length));
        cvt.buf = clip.bytes.data();
        cvt.len = length;
        if (cvt.needed && SDL_ConvertAudio(&cvt) != 0) return false;
        clip.bytes.resize(static_cast<std::size_t>(cvt.needed ? cvt.len_cvt : length));
        clip.chunk = Mix_QuickLoad_RAW(clip.bytes.data(), static_cast<Uint32>(clip.bytes.size()));
        if (!clip.chunk) return false;
        // The map node keeps its vector's buffer where the chunk points.
        clips.emplace(name, std::move(clip));
        return true;
    }
};

SdlAudio::SdlAudio(Log& log) : device_(std::make_unique<Device>()), log_(log) {}

// Opened when first needed rather than before the first frame: the device and the synthesis
// of every clip are no part of start-up.
SdlAudio::Device& SdlAudio::device() const {
    Device& device = *device_;
    if (device.tried) return device;
    device.tried = true;
    device.subsystem = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    if (!device.subsystem || Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 1024) != 0) {
        log_.line(std::string("audio: no device (") + SDL_GetError() + "); sounds are off");
        return device;
    }
    device.open = true;
    Mix_AllocateChannels(16);
    int rate = 0, channels = 0;
    Uint16 format = 0;
    Mix_QuerySpec(&rate, &format, &channels);
    for (const std::string& name : clip_names())
        if (!device.add(name, synthesize(name, rate), rate, format, channels)) log_.line("audio: could not prepare " + name);
    return device;
}

SdlAudio::~SdlAudio() = default;

bool SdlAudio::has_device() const { return device().open; }

void SdlAudio::play(const std::string& clip) {
    Device& device = this->device();
    if (!device.open) return;
    auto it = device.clips.find(clip);
    if (it == device.clips.end()) return;
    Mix_PlayChannel(-1, it->second.chunk, 0);
}

}  // namespace valcor::sdl
