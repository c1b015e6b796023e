// The lobby's invitation: the screenshot file, the shared texts, and the desktop sheet's targets.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "ads/in_app_share_sheet.h"
#include "ads/lobby_share.h"
#include "build_settings.h"
#include "platform/sdl/sdl_app.h"
#include "tests/ads/ads_fixture.h"

using namespace valcor;
using namespace valcor::test;

namespace {

// Keeps the content and the handler instead of reporting a result, so that a test can check what
// was shared and then play the user's choice by calling the handler itself.
class RecordingSheet final : public ShareSheet {
public:
    void share(Scene&, const ShareContent& shared, ShareHandler on_result) override {
        content = shared;
        handler = std::move(on_result);
        ++opened;
    }
    bool is_open() const override { return false; }
    bool handle_back() override { return false; }
    ShareContent content;
    ShareHandler handler;
    int opened = 0;
};

struct Lobby final : Controller {
    // The code is handed over when the controller is built, yet the first test changes it to 7305
    // afterwards and expects the new one in the text. LobbyShare must therefore read game_code
    // when sharing, and game_code must be declared before it.
    explicit Lobby(Scene& scene) : Controller(scene), sharing(scene, game_code) {}
    std::string game_code = "4821";
    LobbyShare sharing;
};

// Binary mode keeps the line-end bytes of a PNG as they are. A file that cannot be opened gives an
// empty string, which the size check in the first test catches.
std::string file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Most significant byte first, as PNG stores its numbers: 0, 0, 0, 90 gives 90. The cast keeps a
// byte above 127 from being sign-extended over the higher bits. The caller makes sure that four
// bytes follow from `at`.
std::uint32_t big_endian(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value = value << 8 | static_cast<std::uint8_t>(bytes[at + i]);
    return value;
}

struct Sharing : ::testing::Test {
    Sharing() : codec((fresh_dir("cache") / "valcor cache").string()), world(codec, http) {
        world.platform.share = &sheet;
        world.scenes.register_scene("Friends", [](Scene& scene) { scene.add_controller<Lobby>(); });
        world.load("Friends");
    }
    // The codec's directory sits inside the one made by fresh_dir, so the parent is removed to
    // take both away.
    ~Sharing() override { std::filesystem::remove_all(std::filesystem::path(codec.temp_dir()).parent_path()); }
    Lobby& lobby() { return static_cast<Lobby&>(*world.scene().controllers().front()); }
    // A frame with a distinct colour at every pixel, as the screen shows it.
    std::vector<std::uint8_t> show_frame(int width, int height) {
        // Red and green wrap past 255 (x = 37 gives 259, stored as 3), but 7 and 3 are odd, so
        // neither repeats within 256 columns or rows. Alpha is 255 throughout, so a PNG without
        // alpha loses nothing and can be compared with this frame byte for byte.
        std::vector<std::uint8_t> rgba;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                rgba.insert(rgba.end(), {std::uint8_t(x * 7), std::uint8_t(y * 3), std::uint8_t((x ^ y) & 0xF0), 255});
        codec.set_screen(Picture::pixels(width, height, rgba));
        return rgba;
    }

    sdl::SdlPictureCodec codec;
    NoHttp http;
    AdsWorld world;
    RecordingSheet sheet;
};

TEST_F(Sharing, TheFrameIsWrittenAsAnRgbPngOfTheScreensSizeAndSharedWithTheCode) {
    world.screen.set_pixels(90, 160);
    const auto frame = show_frame(90, 160);
    lobby().game_code = "7305";
    lobby().sharing.share();
    EXPECT_EQ(sheet.opened, 0);  // waits for the frame to be drawn
    world.step();
    ASSERT_EQ(sheet.opened, 1);

    EXPECT_EQ(sheet.content.subject, "Play Valcor...");
    EXPECT_EQ(sheet.content.text, "Enter Code to Join Game: 7305");
    EXPECT_EQ(sheet.content.link, build::store_link);
    EXPECT_EQ(sheet.content.file_path, codec.temp_dir() + "/shared img.png");

    const std::string png = file_bytes(sheet.content.file_path);
    // The 8-byte signature and the header chunk (length 4, type 4, data 13, checksum 4) make 33
    // bytes, so the fixed offsets read below lie inside the file.
    ASSERT_GT(png.size(), 33u);
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_EQ(png.substr(12, 4), "IHDR");
    EXPECT_EQ(big_endian(png, 16), 90u);
    EXPECT_EQ(big_endian(png, 20), 160u);
    EXPECT_EQ(png[24], 8);  // bits per channel
    EXPECT_EQ(png[25], 2);  // red, green, blue; no alpha

    // Rendered at the size of the file itself, so that no scaling changes a pixel before the
    // comparison.
    PicturePtr decoded = codec.render(*Picture::encoded(png), 90, 160);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->rgba(), frame);

    // This is the handler LobbyShare passed to the sheet; calling it must lead to the log line.
    sheet.handler(ShareResult::Shared, "Clipboard");
    EXPECT_TRUE(world.logged("Share result: Shared, selected app: Clipboard"));
}

TEST_F(Sharing, ALargerFrameIsCutToTheScreenAndAnEarlierFileIsReplaced) {
    world.screen.set_pixels(40, 30);
    show_frame(64, 64);
    for (int i = 0; i < 2; ++i) {
        lobby().sharing.share();
        world.step();
    }
    // The picture is 64 by 64 but the file must be 40 by 30, so its size comes from the screen,
    // not from the frame. Both shares write the same file name, which leaves a single entry in the
    // directory.
    ASSERT_EQ(sheet.opened, 2);
    const std::string png = file_bytes(sheet.content.file_path);
    EXPECT_EQ(big_endian(png, 16), 40u);
    EXPECT_EQ(big_endian(png, 20), 30u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(codec.temp_dir()), {}), 1);
}

struct DesktopSheet : ::testing::Test {
    DesktopSheet() : world(pictures, http), sheet(world.system, world.log) {
        world.scenes.register_scene("Friends", [](Scene&) {});
        world.load("Friends");
    }
    void open(const std::string& file = "/tmp/valcor cache/shared img.png") {
        sheet.share(world.scene(),
                    ShareContent{file, "Play Valcor...", "Enter Code to Join Game: 7305", "https://example.org/app?id=1"},
                    [this](ShareResult result, const std::string& target) {
                        // Result and target are joined with a space, so a cancelled share, which
                        // has no target, reads "NotShared " with the space at the end.
                        results.push_back(std::string(share_result_name(result)) + " " + target);
                    });
    }
    NoPictures pictures;
    NoHttp http;
    AdsWorld world;
    InAppShareSheet sheet;
    std::vector<std::string> results;
};

TEST_F(DesktopSheet, EachTargetDoesItsWorkAndReportsOnce) {
    struct Case {
        const char* handler;
        const char* reported;
        const char* opened;  // the address handed to the system, "" for none
        const char* clipboard;
    };
    // Mail text is percent-encoded, with %0D%0A between message and link where the clipboard has a
    // plain newline. The folder target opens the directory that holds the file, not the file.
    // Copying alone reports Shared; mail and folder report Unknown.
    const Case cases[] = {
        {"Share_Copy", "Shared Clipboard", "", "Enter Code to Join Game: 7305\nhttps://example.org/app?id=1"},
        {"Share_Email", "Unknown E-mail",
         "mailto:?subject=Play%20Valcor...&body=Enter%20Code%20to%20Join%20Game%3A%207305%0D%0A"
         "https%3A%2F%2Fexample.org%2Fapp%3Fid%3D1",
         ""},
        {"Share_Folder", "Unknown Files", "file:///tmp/valcor%20cache", ""},
        {"Share_Cancel", "NotShared ", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.handler);
        // Assigned in place, because the sheet was built with this very object and goes on writing
        // to it. The fresh value clears the opened addresses and the clipboard of the case before.
        world.system = TestSystem{};
        results.clear();
        open();
        ASSERT_TRUE(sheet.is_open());
        world.scene().invoke(c.handler, "");
        world.scene().invoke(c.handler, "");  // a second tap on a closed sheet does nothing
        EXPECT_EQ(results, std::vector<std::string>{c.reported});
        EXPECT_FALSE(sheet.is_open());
        EXPECT_EQ(world.system.opened, std::string(c.opened).empty() ? std::vector<std::string>{}
                                                                     : std::vector<std::string>{c.opened});
        EXPECT_EQ(world.system.clipboard, c.clipboard);
    }
}

TEST_F(DesktopSheet, TheBackKeyCancelsAndASceneThatEndsDropsTheSheetUnreported) {
    open();
    EXPECT_TRUE(sheet.handle_back());
    EXPECT_EQ(results, std::vector<std::string>{"NotShared "});
    EXPECT_FALSE(sheet.handle_back());

    // The sheet belongs to the fixture and outlives the scene, so it has to notice that its scene
    // has gone. The single result counted below is the cancel from the first half: the end of a
    // scene does not call the handler.
    open();
    world.load("Friends");  // the lobby ends with the sheet open
    EXPECT_FALSE(sheet.is_open());
    EXPECT_FALSE(sheet.handle_back());
    EXPECT_EQ(results.size(), 1u);
}

}  // namespace
