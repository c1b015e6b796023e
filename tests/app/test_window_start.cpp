// The window starts without the libraries that only a request or a sound needs; each is loaded
// with its first use. Checked in a fresh process, since another test may already have used them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "app/window_app.h"
#include "platform/sound_synth.h"

namespace valcor {
namespace {

bool mapped(const std::string& library) {
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.find(library) != std::string::npos) return true;
    return false;
}

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::exit(1);
}

[[noreturn]] void start_window_then_use_network_and_sound() {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    const auto data = std::filesystem::temp_directory_path() / ("valcor-window-start-" + std::to_string(getpid()));
    setenv("XDG_CACHE_HOME", (data / "cache").c_str(), 1);
    std::filesystem::create_directories(data);
    RealClock clock;
    WindowApp app(data.string(), clock, "http://127.0.0.1:9", 1, true);
    sdl::WindowOptions window;
    int frames = 0;
    window.after_frame = [&] {
        if (++frames == 2) app.system.quit();
    };
    if (app.run(window) != 0) fail("the window did not open");
    if (mapped("libcurl")) fail("libcurl was loaded by the start");
    if (mapped("libSDL2_mixer")) fail("SDL_mixer was loaded by the start");

    HttpCallPtr call = app.http.get("http://127.0.0.1:9/nothing");
    if (!app.http.wait(call)) fail("the request never ended");
    if (call->response.ok) fail("a request to a closed port succeeded");
    if (!mapped("libcurl")) fail("the request did not load libcurl");

    app.audio.play(clip_names().front());
    if (!mapped("libSDL2_mixer")) fail("the sound did not load SDL_mixer");
    std::filesystem::remove_all(data);
    // Ends without the exit-time leak check of a sanitized build: TLS and Kerberos, loaded with
    // libcurl at run time, keep allocations to the end that the checker cannot trace to a root.
    std::fflush(nullptr);
    ::_exit(0);
}

TEST(WindowStart, LoadsLibcurlWithTheFirstRequestAndSdlMixerWithTheFirstSound) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(start_window_then_use_network_and_sound(), testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace valcor
