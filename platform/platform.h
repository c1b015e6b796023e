#pragma once
// The app's platform handle: every service a scene may use, passed in (never global).
#include <cstdint>
#include <optional>
#include <string>

#include "platform/audio.h"
#include "platform/clock.h"
#include "platform/http.h"
#include "platform/log.h"
#include "platform/pictures.h"
#include "platform/screen.h"
#include "platform/settings_store.h"
#include "platform/system.h"

namespace valcor {

class AdService;
class ShareSheet;
class ImagePicker;

struct Platform {
    Log& log;
    SettingsStore& settings;
    Audio& audio;
    PictureCodec& pictures;
    Screen& screen;
    HttpClient& http;
    System& system;
    const Clock& clock;
    std::string server_url;             // base address of the game server
    std::optional<std::uint64_t> seed;  // repeatable shuffles in scripted runs
    // Services that a backend may not offer; screens go on without them.
    AdService* ads = nullptr;
    ShareSheet* share = nullptr;
    ImagePicker* picker = nullptr;
};

}  // namespace valcor
