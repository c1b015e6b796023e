#include <SDL.h>
#include <SDL_mixer.h>
#include <dlfcn.h>

#include <map>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/log.h"
#include "platform/sdl/sdl_app.h"
#include "platform/sound_synth.h"

namespace valcor::sdl {

namespace {

// SDL_mixer is loaded with the device rather than at exec: it brings in some twenty codec and
// synthesiser libraries that the start of the window does not need.
struct Mixer {
    decltype(&::Mix_OpenAudio) open_audio = nullptr;
    decltype(&::Mix_CloseAudio) close_audio = nullptr;
    decltype(&::Mix_AllocateChannels) allocate_channels = nullptr;
    decltype(&::Mix_QuerySpec) query_format = nullptr;
    decltype(&::Mix_QuickLoad_RAW) quick_load_raw = nullptr;
    decltype(&::Mix_FreeChunk) free_chunk = nullptr;
    decltype(&::Mix_PlayChannel) play_channel = nullptr;
    decltype(&::Mix_HaltChannel) halt_channel = nullptr;

    void* handle = nullptr;

    // False, with the reason in `problem`, when the library or one of its functions is missing.
    bool load(std::string& problem) {
        handle = dlopen("libSDL2_mixer-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* error = dlerror();
            problem = std::string("cannot load SDL_mixer: ") + (error ? error : "unknown error");
            return false;
        }
        const auto bind = [&](const char* name, auto& function) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(handle, name));
            if (!function && problem.empty()) problem = std::string("SDL_mixer lacks ") + name;
        };
        bind("Mix_OpenAudio", open_audio);
        bind("Mix_CloseAudio", close_audio);
        bind("Mix_AllocateChannels", allocate_channels);
        bind("Mix_QuerySpec", query_format);
        bind("Mix_QuickLoad_RAW", quick_load_raw);
        bind("Mix_FreeChunk", free_chunk);
        bind("Mix_PlayChannel", play_channel);
        bind("Mix_HaltChannel", halt_channel);
        return problem.empty();
    }

    // Unloads it with the codec libraries it brought in; no function of it may be called after.
    void unload() {
        if (handle) dlclose(handle);
        handle = nullptr;
    }
};

}  // namespace

struct SdlAudio::Device {
    struct Clip {
        std::vector<Uint8> bytes;  // in the device's format; the chunk points into it
        Mix_Chunk* chunk = nullptr;
    };
    Mixer mix;
    std::map<std::string, Clip> clips;
    bool tried = false;
    bool subsystem = false;
    bool open = false;

    ~Device() { close(); }

    void close() {
        if (open) {
            mix.halt_channel(-1);
            for (auto& [name, clip] : clips) mix.free_chunk(clip.chunk);
            clips.clear();
            // Stops the device's thread, the only one that runs SDL_mixer's code on its own.
            mix.close_audio();
            open = false;
        }
        if (subsystem) SDL_QuitSubSystem(SDL_INIT_AUDIO);
        subsystem = false;
        mix.unload();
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
        clip.chunk = mix.quick_load_raw(clip.bytes.data(), static_cast<Uint32>(clip.bytes.size()));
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
    std::string problem;
    if (!device.mix.load(problem)) {
        device.close();
        log_.line("audio: no device (" + problem + "); sounds are off");
        return device;
    }
    device.subsystem = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    if (!device.subsystem || device.mix.open_audio(44100, AUDIO_S16SYS, 2, 1024) != 0) {
        const std::string why = SDL_GetError();
        // Sounds stay off for the rest of the run: nothing of the audio stack is kept for them.
        device.close();
        log_.line("audio: no device (" + why + "); sounds are off");
        return device;
    }
    device.open = true;
    device.mix.allocate_channels(16);
    int rate = 0, channels = 0;
    Uint16 format = 0;
    device.mix.query_format(&rate, &format, &channels);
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
    device.mix.play_channel(-1, it->second.chunk, 0);
}

}  // namespace valcor::sdl
