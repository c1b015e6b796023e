#pragma once
// Everything a headless run holds: the real store, HTTP client and offscreen renderer, on a
// virtual clock. main() and the tests build the same one.
#include <memory>
#include <string>

#include "ads/house_ads.h"
#include "ads/in_app_share_sheet.h"
#include "app/headless_driver.h"
#include "app/options.h"
#include "app/realtime_input.h"
#include "platform/dropping_http_client.h"
#include "platform/net/curl_http_client.h"
#include "platform/sdl/sdl_app.h"
#include "platform/store/sqlite_settings_store.h"
#include "screens/gallery_picker.h"

namespace valcor {

struct HeadlessApp {
    HeadlessApp(const AppOptions& options, const std::string& data_dir, const std::string& server_url);

    Log log;
    SqliteSettingsStore settings;
    sdl::SdlPictureCodec pictures;
    Screen screen;
    CurlHttpClient http;
    DroppingHttpClient network;  // what the game talks through: http, losing --drop-requests of it
    sdl::SdlSystem system;
    RecordingAudio audio;
    VirtualClock clock;
    GalleryPicker picker;
    HouseAdService ads;
    InAppShareSheet share;
    Platform platform;
    SceneManager scenes;
    sdl::Renderer renderer;
    WallPacer pacer;  // what --realtime frames follow
    HeadlessDriver driver;

private:
    DriverHooks hooks(const AppOptions& options);
};

}  // namespace valcor
