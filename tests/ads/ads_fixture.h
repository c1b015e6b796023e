#pragma once
// A scene world on the virtual clock at 60 frames per second, with a log that tests can read.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/scene_manager.h"
#include "tests/platform/test_platform.h"

namespace valcor::test {

// The process id keeps test programs running side by side apart, and the counter keeps calls
// within one program apart.
inline std::filesystem::path fresh_dir(const std::string& name) {
    static int counter = 0;
    auto dir = std::filesystem::temp_directory_path() /
               ("valcor_ads_" + name + "_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

struct AdsWorld {
    explicit AdsWorld(PictureCodec& codec, HttpClient& http)
        : dir(fresh_dir("world")), log((dir / "log.txt").string(), true),
          platform{log, store, audio, codec, screen, http, system, clock, "http://127.0.0.1:1", 1, nullptr, nullptr,
                   nullptr},
          scenes(platform) {}
    ~AdsWorld() { std::filesystem::remove_all(dir); }

    void load(const std::string& name) {
        scenes.load(name);
        scenes.apply_pending();
    }
    Scene& scene() { return *scenes.current(); }
    // One frame at the next 1/60 s, then its end.
    void step() {
        ++frame;
        // Dividing a whole frame count avoids the drift of adding 1/60 again and again: frame 90
        // gives exactly 1.5.
        clock.set(frame / 60.0);
        scenes.frame();
        scenes.end_frame();
    }
    double now() const { return frame / 60.0; }
    std::vector<std::string> log_lines() const {
        std::ifstream in(dir / "log.txt");
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    bool logged(const std::string& line) const {
        const auto lines = log_lines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    // Declaration order matters: log is built from dir, platform from the members above it, and
    // scenes from platform.
    std::filesystem::path dir;
    Log log;
    MemoryStore store;
    RecordingAudio audio;
    Screen screen;
    TestSystem system;
    VirtualClock clock;
    Platform platform;
    SceneManager scenes;
    int frame = 0;
};

}  // namespace valcor::test
