// Our house advertisements: what the server's answers lead to, and the overlay over the table.
#include <gtest/gtest.h>

#include <map>

#include "ads/house_ads.h"
#include "ads/png_rgb.h"
#include "ads/table_ads.h"
#include "platform/links.h"
#include "platform/sdl/sdl_app.h"
#include "platform/widgets.h"
#include "tests/ads/ads_fixture.h"

using namespace valcor;
using namespace valcor::test;

namespace {

const std::string server = "http://127.0.0.1:8470";
// The first test compares the asked addresses character for character, so this and picture_url
// must equal what the service builds from the base address that HouseAds gives it.
const std::string offer_url = server + "/Valcor/ads/interstitial?unit=valcor-interstitial-1";
const std::string picture_url = server + "/Valcor/ads/picture?unit=valcor-interstitial-1";

// Answers each address from a table; anything else is a transport failure.
class ScriptedHttp final : public HttpClient {
public:
    // Each call is returned already done, so no poll is needed to finish it. The address is noted
    // before the lookup, so refused requests show up in asked too, in the order they were made.
    HttpCallPtr get(const std::string& url) override {
        asked.push_back(url);
        auto call = std::make_shared<HttpCall>();
        call->done = true;
        auto it = replies.find(url);
        if (it != replies.end()) call->response = it->second;
        else call->response.error = "connection refused";
        return call;
    }
    HttpCallPtr post_multipart(const std::string&, const std::vector<FormPart>&) override { return get(""); }
    void poll() override {}
    bool busy() const override { return false; }
    // Any status from 200 to 299 counts as a success, so the 204 of "no campaign" is a good
    // response without a body, while 500 is a failed one. A second reply for the same address
    // replaces the first.
    void reply(const std::string& url, int status, std::string body) {
        replies[url] = HttpResponse{status >= 200 && status < 300, status, std::move(body), ""};
    }
    std::map<std::string, HttpResponse> replies;
    std::vector<std::string> asked;
};

// Three bytes a pixel, all of the same value, so the picture is one flat grey. Width is widened
// first so that the product is worked out in size_t: 300 by 500 needs 450,000 bytes.
std::string picture_png(int width, int height) {
    return encode_png_rgb(width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 3, 90));
}

// Both values go into the body as they are, without escaping. The default picture is a path on the
// server, and it is found in the replies only if the service joins it to the server's address to
// make picture_url.
std::string offer(const std::string& link, const std::string& picture = "/Valcor/ads/picture?unit=valcor-interstitial-1") {
    return "<link>" + link + "</link><picture>" + picture + "</picture>";
}

struct Table final : Controller {
    explicit Table(Scene& scene) : Controller(scene), ads(scene) {}
    void start() override { ads.RequestInterstitial(); }
    TableAds ads;
};

struct HouseAds : ::testing::Test {
    // The service borrows the system and log of the world, so it is declared after it. The world
    // builds its platform without an ad service, and this puts one in before a scene is loaded,
    // since Table asks for an advertisement as soon as it starts.
    HouseAds() : world(codec, http), service(http, codec, world.system, world.log, server + "/") {
        world.platform.ads = &service;
        world.scenes.register_scene("Table", [](Scene& scene) {
            // The button lies at {0, 0}, the point the first test taps after closing the overlay
            // to see that the table takes taps again.
            make_button(scene.root(), "Discard", "Discard", "Discard_Click", "", {0, 0}, {200, 80});
            scene.bind("Discard_Click", [](const std::string&) { ++discards; });
            scene.add_controller<Table>();
        });
    }
    // Three frames are all the service gets to take in the offer and then the picture before a
    // test looks at ready(). The reference belongs to the scene just loaded, so take a new one
    // after each load.
    TableAds& load_table() {
        world.load("Table");
        for (int i = 0; i < 3; ++i) world.step();
        return static_cast<Table&>(*world.scene().controllers().front()).ads;
    }
    Node* find(const std::string& name) { return world.scene().root().find_descendant(name); }

    // Static because the scene's handlers capture nothing and so cannot reach the fixture. It
    // therefore outlives a single test, and a test that counts must set it to 0 first.
    static inline int discards = 0;
    sdl::SdlPictureCodec codec;
    ScriptedHttp http;
    AdsWorld world;
    HouseAdService service;
};

TEST_F(HouseAds, ACampaignIsShownOverTheTableWithItsMarkAndOpensItsLinkOnce) {
    http.reply(offer_url, 200, offer("https://valcor.example.org/spring"));
    http.reply(picture_url, 200, picture_png(300, 500));
    TableAds& ads = load_table();
    // The picture's address comes out of the offer, so the order is fixed; a repeated request
    // would also fail here.
    EXPECT_EQ(http.asked, (std::vector<std::string>{offer_url, picture_url}));
    ASSERT_TRUE(ads.ready());
    EXPECT_TRUE(world.logged("Interstitial ad loaded"));

    ads.interstitial->show();
    Node* overlay = find("Interstitial");
    ASSERT_TRUE(overlay && overlay->active_in_hierarchy());
    ASSERT_TRUE(find("AdMark") && find("AdMark")->text);
    EXPECT_EQ(find("AdMark")->text->text, "Ad");
    EXPECT_FALSE(ads.ready());  // shown once per load

    // A tap meant for the table lands on the picture instead, and opens the link.
    discards = 0;
    world.scene().tap(find("AdPicture")->world_position());
    EXPECT_EQ(discards, 0);
    EXPECT_EQ(world.system.opened, std::vector<std::string>{"https://valcor.example.org/spring"});

    world.scene().tap(find("AdClose")->world_position());
    EXPECT_FALSE(overlay->visible);
    // With the overlay hidden the same tap reaches the button below. The count of opened links
    // stays at 1, so neither closing nor this tap opened the link again.
    world.scene().tap({0, 0});
    EXPECT_EQ(discards, 1);
    EXPECT_EQ(world.system.opened.size(), 1u);
}

TEST_F(HouseAds, NoCampaignOrABadAnswerLeavesTheTableWithoutAnAd) {
    struct Case {
        const char* what;
        int status;
        std::string body;
        std::string picture;  // the picture's bytes, "" for none
    };
    // A status of 0 scripts no reply, which ScriptedHttp turns into a refused connection. An empty
    // picture likewise leaves the picture's address unanswered.
    const Case cases[] = {
        {"no campaign", 204, "", ""},
        {"no server", 0, "", ""},
        {"server error", 500, "", ""},
        {"plain http link elsewhere", 200, offer("http://ads.example.org/x"), picture_png(10, 10)},
        {"script link", 200, offer("javascript:alert(1)"), picture_png(10, 10)},
        {"picture on another host", 200, offer("https://valcor.example.org", "//tracker.example/p.png"), ""},
        {"picture is not a picture", 200, offer("https://valcor.example.org"), "<html>hello</html>"},
        {"picture is missing", 200, offer("https://valcor.example.org"), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this a picture scripted for an earlier case would still answer in "picture is
        // missing".
        http.replies.clear();
        if (c.status) http.reply(offer_url, c.status, c.body);
        if (!c.picture.empty()) http.reply(picture_url, 200, c.picture);
        TableAds& ads = load_table();
        EXPECT_FALSE(ads.ready());
        EXPECT_FALSE(ads.interstitial);
        // All cases write to one log, so an advertisement loaded by mistake in one case makes the
        // later ones fail here as well. Look at the first failing trace.
        EXPECT_FALSE(world.logged("Interstitial ad loaded"));
    }
}

TEST(Links, OnlySecureOrLoopbackAddressesAreOpened) {
    const std::pair<const char*, bool> cases[] = {
        {"https://valcor.example.org/spring?x=1", true},
        {"HTTPS://valcor.example.org", true},
        {"http://127.0.0.1:8470/promo", true},
        {"http://localhost/promo", true},
        {"http://[::1]:80/", true},
        {"http://valcor.example.org/", false},
        {"http://127.0.0.1.evil.example/", false},
        {"http://127.0.0.1@evil.example/", false},
        {"https://user@valcor.example.org/", false},
        {"https://valcor.example.org/a b", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"", false},
    };
    for (const auto& [url, allowed] : cases) EXPECT_EQ(link_allowed(url), allowed) << url;
}

}  // namespace
