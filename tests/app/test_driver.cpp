#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "app/headless_app.h"

namespace valcor {
namespace {

struct Driver : ::testing::Test {
    std::filesystem::path dir;
    std::unique_ptr<HeadlessApp> app;

    void SetUp() override {
        char pattern[] = "/tmp/valcor-driver-XXXXXX";
        dir = mkdtemp(pattern);
        AppOptions options;
        options.headless = true;
        app = std::make_unique<HeadlessApp>(options, dir.string(), "http://127.0.0.1:1");
    }
    void TearDown() override {
        app.reset();
        std::filesystem::remove_all(dir);
    }
    // Runs script lines; returns the error output ("" on success).
    std::string run(const std::string& script, std::string* output = nullptr) {
        std::istringstream in(script);
        std::ostringstream out, err;
        const int code = app->driver.run_script(in, out, err, "test.vcs");
        if (output) *output = out.str();
        return code == 0 ? "" : err.str();
    }
};

TEST_F(Driver, RulesScreenFollowsTheScreenShapeAndBackLeadsToTheMenu) {
    EXPECT_EQ(run("scene Howtoplay\n"
                  "size 1080 1920\n"
                  "expect visible PortraitView true\n"
                  "expect visible LandscapeView false\n"
                  "size 1920 1080\n"
                  "wait 0.02\n"
                  "expect visible LandscapeView true\n"
                  "expect visible PortraitView false\n"
                  "size 1000 1000\n"
                  "wait 0.02\n"
                  "expect visible LandscapeView true\n"
                  "back\n"
                  "expect scene Menu\n"),
              "");
}

TEST_F(Driver, BackWithTheDropDownOpenOnlyClosesIt) {
    EXPECT_EQ(run("scene Howtoplay\n"
                  "press top_button_click\n"
                  "expect visible Menu true\n"
                  "back\n"
                  "expect scene Howtoplay\n"
                  "expect visible Menu false\n"
                  "press top_button_click\n"
                  "press Change_Scene Options\n"
                  "press Change_Scene Menu\n"
                  "expect scene Menu\n"),
              "");
}

TEST_F(Driver, FailuresNameTheLineAndWhatWasExpectedAndFound) {
    struct Case {
        const char* script;
        const char* message;
    };
    for (const Case& c : {
             Case{"scene Howtoplay\nexpect visible LandscapeView true\n",
                  "test.vcs:2: expected LandscapeView visible true, found false"},
             Case{"scene Howtoplay\n\nexpect scene Menu\n", "test.vcs:3: expected scene Menu, found Howtoplay"},
             Case{"scene Nowhere\n", "test.vcs:1: unknown scene \"Nowhere\""},
             Case{"scene Howtoplay\ntap NoSuchThing\n", "test.vcs:2: no object \"NoSuchThing\" in scene Howtoplay"},
             Case{"scene Howtoplay\npress OnButton NewGame\n", "test.vcs:2: no button is bound to OnButton NewGame"},
             Case{"scene Howtoplay\nexpect text Title \"Rules\"\n", "test.vcs:2: 2 objects match \"Title\""},
             Case{"frobnicate\n", "test.vcs:1: unknown command \"frobnicate\""},
         }) {
        const std::string error = run(c.script);
        EXPECT_NE(error.find(c.message), std::string::npos) << "script:\n" << c.script << "error:\n" << error;
    }
}

TEST_F(Driver, SettingsCommandsWriteTheStore) {
    EXPECT_EQ(run("setting card_speed int 45\n"
                  "setting player_name text \"Ana María\"\n"
                  "expect setting card_speed 45\n"
                  "expect setting player_name Ana María\n"
                  "delete-setting card_speed\n"
                  "expect setting card_speed missing\n"),
              "");
    EXPECT_EQ(app->settings.get_text("player_name"), "Ana María");
}

TEST_F(Driver, ShotWritesAPngOfTheScreenSizeThatIsNotBlank) {
    const std::string file = (dir / "rules.png").string();
    ASSERT_EQ(run("scene Howtoplay\nsize 540 960\nwait 0.02\nshot " + file + "\n"), "");
    std::ifstream in(file, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    auto png = Picture::encoded(bytes.str());
    auto size = app->pictures.natural_size(*png);
    ASSERT_TRUE(size.has_value());
    EXPECT_EQ(size->first, 540);
    EXPECT_EQ(size->second, 960);
    auto pixels = app->pictures.render(*png, 540, 960);
    ASSERT_TRUE(pixels);
    // Not one flat colour: the rules text and panels are drawn.
    const auto& rgba = pixels->rgba();
    std::set<std::uint32_t> colours;
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4 * 97)
        colours.insert(rgba[i] | rgba[i + 1] << 8 | rgba[i + 2] << 16);
    EXPECT_GT(colours.size(), 20u);
}

}  // namespace
}  // namespace valcor
