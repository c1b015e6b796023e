// House-ad campaigns served from the data folder, asked over loopback by the client's ad service.
#include <gtest/gtest.h>

#include <fstream>

#include "ads/house_ads.h"
#include "platform/scene_manager.h"
#include "platform/sdl/sdl_app.h"
#include "server/ad_campaigns.h"
#include "tests/platform/test_platform.h"
#include "tests/server/server_harness.h"

using namespace valcor;
using namespace valcor::test;

namespace {

void write_file(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    // The stream is a temporary, closed at the end of the statement, so the file is complete
    // before a server reads it. Binary mode leaves the picture's bytes unchanged.
    std::ofstream(path, std::ios::binary) << bytes;
}

// A small PNG, made by the client's own codec.
std::string small_png() {
    sdl::SdlPictureCodec codec;
    // 4 by 6 pixels of 4 bytes each: 96 bytes, all 200.
    return codec.encode_png(*Picture::pixels(4, 6, std::vector<std::uint8_t>(4 * 6 * 4, 200)));
}

// The data folder lies inside the SQLite database's own directory, so it goes away with the
// fixture. Tests write their campaigns first and then call start(); the harness they hold is local
// to the test and is gone before the database.
struct AdsServer : ::testing::Test {
    AdsServer() : database("sqlite") {}
    std::filesystem::path data() const { return database.dir() / "data"; }
    std::unique_ptr<ServerHarness> start() {
        server::Settings settings = ServerHarness::default_settings();
        settings.data_dir = data().string();
        return std::make_unique<ServerHarness>(database.db(), settings);
    }
    // Loads an ad the way a table does, with the real HTTP client, frame by frame.
    bool loaded(const std::string& base, const std::string& unit) {
        TestPlatform test;
        sdl::SdlPictureCodec codec;
        CurlHttpClient http;
        HouseAdService service(http, codec, test.system, test.log, base);
        Platform platform{test.log, test.store,  test.audio, codec, test.screen, http, test.system,
                          test.clock, base,      1,           nullptr, nullptr, nullptr};
        SceneManager scenes(platform);
        // Kept apart because having no ad is an answer too: it ends the loop below with ready
        // still false.
        bool answered = false, ready = false;
        scenes.register_scene("Table", [&](Scene& scene) {
            service.load_interstitial(scene, unit, AdRequest{}, [&](InterstitialPtr ad, const std::string& error) {
                ready = ad && error.empty() && ad->can_show();
                answered = true;
            });
        });
        scenes.load("Table");
        scenes.apply_pending();
        // Waiting for the HTTP calls in every frame keeps the number of frames from depending on
        // network speed. The clock advances a sixtieth of a second per frame, so frame 60 stands
        // at 1.0, and after 599 frames, just under ten seconds, the loop gives up.
        for (int frame = 1; !answered && frame < 600; ++frame) {
            http.wait_all();
            test.clock.set(frame / 60.0);
            scenes.frame();
            scenes.end_frame();
        }
        // Tells a load that never answered from one that answered without an ad, since both return
        // false.
        EXPECT_TRUE(answered);
        return ready;
    }
    TestDatabase database;
};

TEST_F(AdsServer, ACampaignIsServedAndWithoutOneTheAnswerIsEmpty) {
    const std::string png = small_png();
    write_file(data() / "ads" / "spring" / "campaign.txt", "https://valcor.example.org/spring\n");
    write_file(data() / "ads" / "spring" / "picture.png", png);
    auto server = start();

    HttpResponse offer = server->get_url(server->base() + "/Valcor/ads/interstitial?unit=spring");
    EXPECT_EQ(offer.status, 200);
    // The link comes without the line break that ends campaign.txt, and the picture is given as a
    // path on the same server that carries the unit's name.
    EXPECT_EQ(offer.body, "<link>https://valcor.example.org/spring</link><picture>/Valcor/ads/picture?unit=spring</picture>");
    HttpResponse picture = server->get_url(server->base() + "/Valcor/ads/picture?unit=spring");
    EXPECT_EQ(picture.status, 200);
    EXPECT_EQ(picture.body, png);

    // No folder was written for autumn. The reply is 204, which the client still counts as ok, so
    // a missing campaign does not look like a failed request.
    HttpResponse none = server->get_url(server->base() + "/Valcor/ads/interstitial?unit=autumn");
    EXPECT_EQ(none.status, 204);
    EXPECT_TRUE(none.ok);
    EXPECT_EQ(none.body, "");
}

TEST_F(AdsServer, TheClientLoadsACampaignAndGoesOnWithoutOneOrWithoutAServer) {
    write_file(data() / "ads" / "spring" / "campaign.txt", "https://valcor.example.org/spring\n");
    write_file(data() / "ads" / "spring" / "picture.png", small_png());
    auto server = start();
    EXPECT_TRUE(loaded(server->base(), "spring"));
    EXPECT_FALSE(loaded(server->base(), "autumn"));
    // Copied while the server runs, because base() asks the HTTP server for its port.
    const std::string base = server->base();
    server.reset();
    // Nobody listens on the port any more; the load must still answer, as loaded() checks, but
    // without an ad.
    EXPECT_FALSE(loaded(base, "spring"));
}

TEST_F(AdsServer, UnitsThatAreNotPlainNamesAndLinksWeWouldNotOpenAreRefused) {
    // Lies beside the ads folder, outside what a unit may name. The encoded unit below decodes to
    // ../secret.
    write_file(data() / "secret.txt", "https://valcor.example.org/leak\n");
    // This campaign has its picture as well, so the plain http link is what sets it apart from the
    // spring one served above.
    write_file(data() / "ads" / "plain" / "campaign.txt", "http://ads.example.org/track\n");
    write_file(data() / "ads" / "plain" / "picture.png", small_png());
    auto server = start();
    // A missing or malformed unit gives 400, an unknown picture or endpoint 404, and a well-formed
    // unit without a usable campaign 204.
    const std::pair<std::string, int> cases[] = {
        {"interstitial?unit=..", 400},
        {"interstitial?unit=%2E%2E%2Fsecret", 400},
        {"interstitial?unit=a/b", 400},
        {"interstitial", 400},
        {"picture?unit=nothing", 404},
        {"banner?unit=plain", 404},
        {"interstitial?unit=plain", 204},  // plain http elsewhere is no campaign
    };
    for (const auto& [endpoint, status] : cases)
        EXPECT_EQ(server->get_url(server->base() + "/Valcor/ads/" + endpoint).status, status) << endpoint;
}

}  // namespace
