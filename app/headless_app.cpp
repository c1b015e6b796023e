/*
 * Wires the parts of a windowless run together and connects them with callbacks. The constructor
 * builds the members, then attaches the picker, ads and share services to the platform and
 * registers the scenes. The driver and the picture store both get callbacks that draw through the
 * one renderer. Those callbacks keep this object's address, so it must stay in place while they
 * are in use.
 */
#include "app/headless_app.h"

#include <filesystem>
#include <random>

#include "app/scenes.h"

namespace valcor {

namespace {
// The losses repeat with --seed; without one they differ from run to run.
std::uint64_t drop_seed(const AppOptions& options) {
    // The platform gets the seed unmixed, so the two never start from the same number.
    if (options.seed) return *options.seed ^ 0x9e3779b97f4a7c15ull;
    std::random_device device;
    return (static_cast<std::uint64_t>(device()) << 32) ^ device();
}
}  // namespace

HeadlessApp::HeadlessApp(const AppOptions& options, const std::string& data_dir, const std::string& server_url)
    : log((std::filesystem::path(data_dir) / "valcor.log").string(), true),
      settings((std::filesystem::path(data_dir) / "settings.db").string()),
      pictures((std::filesystem::path(data_dir) / "cache").string()),
      http(curl_options_on(clock)),
      network(http, options.drop_requests, drop_seed(options)),
      picker(pictures, log),
      ads(http, pictures, system, log, server_url),
      share(system, log),
      platform{log, settings, audio, pictures, screen, network, system, clock, server_url, options.seed},
      scenes(platform),
      renderer(&pictures),
      driver(platform, scenes, clock, hooks(options)) {
    // A store that reports an error is only logged; construction carries on.
    if (!settings.error().empty()) log.line(settings.error());
    screen.set_pixels(options.width, options.height);
    platform.picker = &picker;
    platform.ads = &ads;
    platform.share = &share;
    register_all_scenes(scenes);
    // Whatever reads the screen (the invitation's screenshot) gets the current frame drawn offscreen.
    pictures.set_screen_source([this]() -> PicturePtr {
        Scene* scene = scenes.current();
        // Without a current scene there is nothing to draw, so the caller gets null.
        return scene ? renderer.draw_offscreen(scene->root(), screen, scene->focused_input()) : nullptr;
    });
}

DriverHooks HeadlessApp::hooks(const AppOptions& options) {
    DriverHooks result;
    result.draw = [this](Node& root, const Screen& shown) {
        Scene* scene = scenes.current();
        return renderer.draw_offscreen(root, shown, scene ? scene->focused_input() : nullptr);
    };
    if (options.realtime) {
        // Zero makes settle_requests() return at once; the frame's single poll remains.
        result.settle_requests_seconds = 0;
        result.before_frame = [this](double time) { pacer.sleep_until(time); };
    }
    return result;
}

}  // namespace valcor
