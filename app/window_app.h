#pragma once
// Everything the window holds, as main() builds it; the window benchmark builds the same one on a
// clock of its own.
#include <cstdint>
#include <optional>
#include <string>

#include "ads/house_ads.h"
#include "ads/in_app_share_sheet.h"
#include "platform/net/curl_http_client.h"
#include "platform/scene_manager.h"
#include "platform/sdl/sdl_app.h"
#include "platform/store/sqlite_settings_store.h"
#include "screens/gallery_picker.h"

namespace valcor {

struct WindowApp {
    // Every scene is registered, none loaded: the settings can still be written before the menu starts.
    WindowApp(const std::string& data_dir, const Clock& clock, const std::string& server_url,
              std::optional<std::uint64_t> seed, bool quiet_log = false);
    // Opens the main menu in a window of the given size; returns the window's exit code when it closes.
    int run(const sdl::WindowOptions& window);

    Log log;
    SqliteSettingsStore settings;
    sdl::SdlPictureCodec pictures;
    Screen screen;
    CurlHttpClient http;
    sdl::SdlSystem system;
    sdl::SdlAudio audio;
    GalleryPicker picker;
    HouseAdService ads;
    InAppShareSheet share;
    Platform platform;
    SceneManager scenes;
    sdl::Renderer renderer;
};

}  // namespace valcor
