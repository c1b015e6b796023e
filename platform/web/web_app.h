#pragma once
// Everything the page holds: the browser's services behind the platform interfaces, the scenes,
// the canvas renderer and the loop. One lives as long as the page; the page's events reach it
// through page_exports.cpp.
#include <string>

#include "ads/house_ads.h"
#include "platform/platform.h"
#include "platform/scene_manager.h"
#include "platform/web/canvas_renderer.h"
#include "platform/web/fetch_http_client.h"
#include "platform/web/page.h"
#include "platform/web/storage_settings_store.h"
#include "platform/web/web_audio.h"
#include "platform/web/web_codec.h"
#include "platform/web/web_image_picker.h"
#include "platform/web/web_share_sheet.h"
#include "platform/web/web_system.h"

namespace valcor::web {

struct WebApp {
    WebApp();
    WebApp(const WebApp&) = delete;
    WebApp& operator=(const WebApp&) = delete;

    // Becomes the page's app and draws the first frame of `scene`.
    void start(const std::string& scene);

    Log log;
    StorageSettingsStore settings;
    WebPictureCodec pictures;
    Screen screen;
    FetchHttpClient http;
    WebSystem system;
    WebAudio audio;
    RealClock clock;
    WebImagePicker picker;
    HouseAdService ads;
    WebShareSheet share;
    Platform platform;
    SceneManager scenes;
    CanvasRenderer renderer;
    Page page;
};

// The page's origin ("https://host:port"): the game server's address.
std::string page_origin();
// A parameter of the page's address ("" when absent).
std::string page_parameter(const std::string& name);
// The page's app once started (its events go nowhere before).
WebApp* current_app();

}  // namespace valcor::web
