// A photo goes from the profile to the real game server on loopback and comes back as a download.
#include <gtest/gtest.h>

#include "platform/net/curl_http_client.h"
#include "platform/scene_manager.h"
#include "platform/sdl/sdl_app.h"
#include "screens/avatar_holder.h"
#include "screens/profile.h"
#include "screens/screen_scenes.h"
#include "tests/platform/test_platform.h"
#include "tests/server/server_harness.h"

namespace valcor::test {
namespace {

// The photo takes the same path as in the game: OnImageLoad hands over the pixels, the server
// answers with a number, and the number is used to fetch the picture back. The platform's base
// address comes from server.base(), so upload and download meet the same harness and database.
TEST(AvatarUpload, RoundTripThroughTheServer) {
    TestDatabase database("sqlite");
    ServerHarness server(database.db());
    Log log{"/dev/null", true};
    MemoryStore store;
    RecordingAudio audio;
    sdl::SdlPictureCodec pictures;
    Screen screen;
    CurlHttpClient http;
    TestSystem system;
    VirtualClock clock;
    Platform platform{log, store, audio, pictures, screen, http, system, clock, server.base(), 1, nullptr, nullptr, nullptr};
    SceneManager scenes(platform);
    register_screen_scenes(scenes);

    // Runs frames until the condition holds; each frame's transfers finish on the real server before the next.
    auto run_until = [&](const std::function<bool()>& done) {
        // The limit of 1000 frames turns a missing reply into a failed assertion instead of an
        // endless loop. The condition is asked once more after the loop, so success on the last
        // frame still counts.
        for (int i = 0; i < 1000 && !done(); ++i) {
            http.wait_all();
            scenes.frame();
            scenes.end_frame();
            clock.advance(1.0 / 60);
        }
        return done();
    };

    scenes.load("Profile");
    // The scene is read only after apply_pending(), which carries out the requested load.
    scenes.apply_pending();
    auto* profile = dynamic_cast<Profile*>(scenes.current()->controllers().front().get());
    ASSERT_NE(profile, nullptr);
    // A photo that is not square: the upload stretches it to 300 x 300.
    std::vector<std::uint8_t> rgba;
    // Four bytes a pixel, with alpha 255 throughout, so a clear corner later on can only come from
    // the round cut.
    for (int i = 0; i < 400 * 240; ++i) rgba.insert(rgba.end(), {200, std::uint8_t(i % 240), 40, 255});
    profile->OnImageLoad("/photos/me.png", Picture::pixels(400, 240, std::move(rgba)), 0);

    // The store starts empty, so the key appearing is the sign that the reply has been handled.
    ASSERT_TRUE(run_until([&] { return store.has("avatar_index"); })) << "no reply from the server";
    const int number = store.ints["avatar_index"];
    // Indexes from 99 up stand for server pictures; lower ones are built in.
    EXPECT_GE(number, 99);
    EXPECT_EQ(profile->avatar_id, number);
    EXPECT_FALSE(scenes.current()->root().find_descendant("ErrorPanel")->visible);

    // The next visit fetches it by its number, and shows it cut round.
    scenes.load("Profile");
    scenes.apply_pending();
    const Node* image = scenes.current()->root().find_descendant("AvatarImage");
    // Waiting for raw pixels matters because the next check reads rgba() directly.
    ASSERT_TRUE(run_until([&] { return image->picture && image->picture->kind() == Picture::Kind::Pixels; }));
    // Byte 3 is the alpha of the first pixel.
    EXPECT_EQ(image->picture->rgba()[3], 0) << "a corner is clear";
    EXPECT_EQ(pictures.natural_size(*image->picture), (std::optional<std::pair<int, int>>{{300, 300}}));
}

TEST(AvatarUpload, AFailedUploadKeepsThePreviousPicture) {
    Log log{"/dev/null", true};
    MemoryStore store;
    store.ints["avatar_index"] = 7;
    RecordingAudio audio;
    sdl::SdlPictureCodec pictures;
    Screen screen;
    CurlHttpClient http;
    TestSystem system;
    VirtualClock clock;
    // Nothing listens on port 1.
    Platform platform{log, store, audio, pictures, screen, http, system, clock, "http://127.0.0.1:1", 1, nullptr, nullptr, nullptr};
    SceneManager scenes(platform);
    register_screen_scenes(scenes);
    scenes.load("Profile");
    scenes.apply_pending();
    auto* profile = dynamic_cast<Profile*>(scenes.current()->controllers().front().get());
    // 2 x 2 pixels at four bytes each make the 16 bytes.
    profile->OnImageLoad("/photos/me.png", Picture::pixels(2, 2, std::vector<std::uint8_t>(16, 128)), 0);
    const Node* panel = scenes.current()->root().find_descendant("ErrorPanel");
    for (int i = 0; i < 1000 && !panel->visible; ++i) {
        http.wait_all();
        scenes.frame();
        scenes.end_frame();
        clock.advance(1.0 / 60);
    }
    EXPECT_TRUE(panel->visible);
    EXPECT_EQ(scenes.current()->root().find_descendant("ErrorText")->text->text, "Error saving profile picture.");
    // The number must survive in both places: the store, for the next visit, and the holder, for
    // the picture shown now.
    EXPECT_EQ(store.ints["avatar_index"], 7);
    EXPECT_EQ(profile->avatar_holder->current_index, 7);
}

}  // namespace
}  // namespace valcor::test
