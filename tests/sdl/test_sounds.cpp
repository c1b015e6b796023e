/*
 * Checks the synthesized sound clips and the audio player that plays them by name. The first three
 * tests call synthesize directly and judge the raw samples: which names exist, how loud and long
 * the clips are, and whether the deal sounds differ. The last test builds a real SdlAudio under
 * two SDL audio drivers and watches the log file and the process's memory map from outside.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <unistd.h>

#include "platform/log.h"
#include "platform/sdl/sdl_app.h"
#include "platform/sound_synth.h"

namespace valcor {
namespace {

constexpr int rate = 44100;

TEST(Sounds, EveryClipTheGamePlaysExists) {
    const std::set<std::string> wanted = {"ButtonSound", "SelectSound", "Swoosh", "DiscardSound", "PickupSound",
                                          "ClearSound", "YouWinSound", "ShuffleSound", "YourTurn", "Deal1Sound",
                                          "Deal2Sound", "Deal3Sound", "Deal4Sound", "TimerSound", "SwitchSound"};
    const auto& names = clip_names();
    // Going through sets ignores the order of clip_names, and a missing or an extra clip both
    // fail.
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), wanted);
    EXPECT_TRUE(synthesize("NoSuchSound", rate).empty());
}

TEST(Sounds, ClipsAreShortSoftAndStartAndEndQuietly) {
    for (const std::string& name : clip_names()) {
        SCOPED_TRACE(name);
        const auto samples = synthesize(name, rate);
        ASSERT_FALSE(samples.empty());
        // At 44100 samples a second this caps a clip at one second.
        EXPECT_LE(samples.size(), static_cast<std::size_t>(rate));
        float peak = 0;
        double energy = 0;
        for (float s : samples) {
            ASSERT_TRUE(std::isfinite(s));
            peak = std::max(peak, std::abs(s));
            energy += s * s;
        }
        EXPECT_GT(peak, 0.2f);
        EXPECT_LE(peak, 0.5f) << "soft, with headroom for several at once";
        // Root mean square over the whole clip, so a single loud click in near silence does not
        // pass for a sound.
        EXPECT_GT(std::sqrt(energy / samples.size()), 0.01);
        EXPECT_LT(std::abs(samples.front()), 0.02f);
        EXPECT_LT(std::abs(samples.back()), 0.02f);
        EXPECT_EQ(synthesize(name, rate), samples) << "the same every run";
    }
}

TEST(Sounds, TheFourDealSnapsDiffer) {
    std::vector<std::vector<float>> deals;
    for (int i = 1; i <= 4; ++i) deals.push_back(synthesize("Deal" + std::to_string(i) + "Sound", rate));
    for (std::size_t a = 0; a < deals.size(); ++a)
        for (std::size_t b = a + 1; b < deals.size(); ++b) EXPECT_NE(deals[a], deals[b]) << a + 1 << " and " << b + 1;
}

int log_lines(const std::string& path) {
    std::ifstream in(path);
    int lines = 0;
    // A file that cannot be opened gives no lines, so a log that was never created counts as 0.
    for (std::string line; std::getline(in, line);) ++lines;
    return lines;
}

bool mixer_loaded() {
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.find("libSDL2_mixer") != std::string::npos) return true;
    return false;
}

TEST(Sounds, AudioWithoutADeviceStaysSilentAfterOneLogLineAndKeepsNoMixer) {
    const auto path = (std::filesystem::temp_directory_path() / ("valcor-audio-" + std::to_string(getpid()) + ".log")).string();
    const char* saved = std::getenv("SDL_AUDIODRIVER");
    // Copied because the setenv calls below may invalidate the pointer getenv returned.
    const std::string before = saved ? saved : "";
    struct Case {
        const char* driver;
        bool device;
        int lines;
    };
    for (const Case c : {Case{"no-such-driver", false, 1}, Case{"dummy", true, 0}}) {
        SCOPED_TRACE(c.driver);
        std::filesystem::remove(path);
        setenv("SDL_AUDIODRIVER", c.driver, 1);
        {
            // The inner block destroys the audio before the log, and both before the checks below,
            // which expect the mixer library to be unmapped by then.
            Log log(path, true);
            sdl::SdlAudio audio(log);
            EXPECT_EQ(audio.has_device(), c.device);
            for (const std::string& name : clip_names()) audio.play(name);
            audio.play("NoSuchSound");
            EXPECT_EQ(mixer_loaded(), c.device);
        }
        EXPECT_FALSE(mixer_loaded());
        EXPECT_EQ(log_lines(path), c.lines);
    }
    std::filesystem::remove(path);
    if (saved) {
        setenv("SDL_AUDIODRIVER", before.c_str(), 1);
    } else {
        unsetenv("SDL_AUDIODRIVER");
    }
}

}  // namespace
}  // namespace valcor
