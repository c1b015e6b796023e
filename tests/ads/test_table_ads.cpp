// The table's advertisement sequences, frame by frame on the virtual clock.
#include <gtest/gtest.h>

#include <optional>

#include "ads/table_ads.h"
#include "build_settings.h"
#include "tests/ads/ads_fixture.h"

using namespace valcor;
using namespace valcor::test;

namespace {

// Marks a missing time, both for when an advertisement is ready and for when it is shown. Real
// times here are 0 or more, so comparing with it exactly is enough.
constexpr double never = -1;

// An advertisement that can be shown from `ready_at` on, once.
class FakeInterstitial final : public Interstitial {
public:
    FakeInterstitial(const Clock& clock, double ready_at) : clock_(clock), ready_at_(ready_at) {}
    // Without the test for never, -1 would count as a moment already past. shown_at is not reset,
    // so one showing rules out another, even one made at time 0.
    bool can_show() const override { return ready_at_ != never && clock_.now() >= ready_at_ && shown_at < 0; }
    void show() override { shown_at = clock_.now(), ++shows; }
    bool showing() const override { return shown_at >= 0 && !closed; }
    // The single = is meant: it closes the advertisement and makes the result true. When nothing
    // is showing, the left side stops it and closed stays as it was.
    bool handle_back() override { return showing() && (closed = true); }
    void destroy() override { ++destroyed; }
    double shown_at = -1;
    int shows = 0, destroyed = 0;
    bool closed = false;

private:
    const Clock& clock_;
    double ready_at_;
};

class FakeAds final : public AdService {
public:
    // Keeps the callback instead of answering, so the test picks the moment and the outcome
    // through answer(). A later request replaces the callback of an earlier one.
    void load_interstitial(Scene&, const std::string& unit, const AdRequest&, InterstitialLoaded on_loaded) override {
        units.push_back(unit);
        pending = std::move(on_loaded);
    }
    std::vector<std::string> units;
    InterstitialLoaded pending;
};

struct Table final : Controller {
    explicit Table(Scene& scene) : Controller(scene), ads(scene) {}
    void start() override {
        PlayAgain = object("PlayAgain");
        PlayAgain->visible = false;
        ads.RequestInterstitial();
    }
    TableAds ads;
    Node* PlayAgain = nullptr;
};

struct TableWorld : ::testing::Test {
    TableWorld() : world(pictures, http) {
        world.platform.ads = &service;
        world.scenes.register_scene("Table", [](Scene& scene) {
            // Table looks this object up by name when it starts and hides it through the pointer,
            // so it has to exist before the controller runs.
            scene.root().add("PlayAgain");
            scene.add_controller<Table>();
        });
        world.scenes.register_scene("Menu", [](Scene&) {});
        world.load("Table");
    }
    Table& table() { return static_cast<Table&>(*world.scene().controllers().front()); }
    // Answers the table's load: an advertisement ready from `ready_at` (relative to now), or a failure.
    std::shared_ptr<FakeInterstitial> answer(double ready_at) {
        if (ready_at == never) {
            service.pending(nullptr, "no fill");
            return nullptr;
        }
        // The clock is not set back between cases, so the relative time is turned into an absolute
        // one. The returned pointer shares ownership, which lets a test read the counters even
        // after the table has let go of the advertisement.
        auto ad = std::make_shared<FakeInterstitial>(world.clock, world.now() + ready_at);
        service.pending(ad, "");
        return ad;
    }
    // Leaving to the menu changes the scene, while leaving the game keeps the Table scene and asks
    // the system to quit; either one ends the wait.
    bool left() { return world.scene().name() == "Menu" || world.system.quitting(); }

    NoPictures pictures;
    NoHttp http;
    FakeAds service;
    AdsWorld world;
};

TEST_F(TableWorld, LeavingWaitsAndShowsAnAdThatIsReadyNowOrWithinTheFirstSecond) {
    struct Case {
        const char* what;
        double ready_at;  // seconds after the press, or never
        double shown;     // seconds after the press, or never
        double leaves;
    };
    // The expected times amount to two looks for an advertisement, at the press and one second
    // later. One ready at 0.5 s is thus shown at 1.0, and one ready at 1.05 s has missed both.
    // Each time is a whole number of frames (0.75 s is 45, 1.25 s is 75), so stepping can land on
    // it.
    const Case cases[] = {
        {"no ad", never, never, 1.25},
        {"ad ready", 0, 0, 0.75},
        {"ready in the first second", 0.5, 1.0, 1.5},
        {"ready just after the first second", 1.05, never, 1.25},
    };
    for (const bool exit : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (exit ? " (exit)" : " (menu)"));
            // A quit asked for by an earlier exit case would otherwise make left() true before the
            // first step.
            world.system = TestSystem{};
            world.load("Table");
            for (int i = 0; i < 7; ++i) world.step();
            const auto ad = answer(c.ready_at);
            const double pressed = world.now();
            world.scene().scheduler().start(exit ? table().ads.show_ad_exit() : table().ads.show_ad_menu());
            while (!left() && world.now() < pressed + 5) world.step();
            // The wait gives up after five seconds, so a sequence that does not leave fails here
            // instead of hanging the test.
            EXPECT_DOUBLE_EQ(world.now() - pressed, c.leaves);
            EXPECT_EQ(world.scene().name(), exit ? "Table" : "Menu");
            EXPECT_EQ(world.system.quitting(), exit);
            if (ad) {
                EXPECT_EQ(ad->shows, c.shown == never ? 0 : 1);
                if (c.shown != never) {
                    EXPECT_DOUBLE_EQ(ad->shown_at - pressed, c.shown);
                }
            }
        }
    }
}

TEST_F(TableWorld, EndOfGameShowsPlayAgainAfterThreeSecondsAndTheAd) {
    struct Case {
        const char* what;
        int state;
        double ready_at;
        double shown;
        double play_again;
    };
    // States 7 and 8 put three seconds before the advertisement, state 4 none; Play Again follows
    // 1.5 s later. That gives 3.0 + 1.5 = 4.5 with or without an advertisement, and 0 + 1.5 = 1.5
    // for state 4.
    const Case cases[] = {
        {"user won, no ad", 7, never, never, 4.5},
        {"user lost, ad ready", 8, 0, 3.0, 4.5},
        {"ad ready during the first 3 s", 7, 2.0, 3.0, 4.5},
        {"no game end: no 3 s", 4, 0, 0, 1.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        world.load("Table");
        world.step();
        const auto ad = answer(c.ready_at);
        const double ended = world.now();
        world.scene().scheduler().start(table().ads.show_ad(c.state, table().PlayAgain));
        while (!table().PlayAgain->visible && world.now() < ended + 10) world.step();
        EXPECT_DOUBLE_EQ(world.now() - ended, c.play_again);
        if (ad) {
            EXPECT_EQ(ad->shows, 1);
            EXPECT_DOUBLE_EQ(ad->shown_at - ended, c.shown);
            // Checked apart from the total, so that a shift in the opening wait cannot hide a
            // change in the pause after the advertisement.
            EXPECT_DOUBLE_EQ(world.now() - ad->shown_at, 1.5);
        }
    }
}

TEST_F(TableWorld, LoadsOncePerSceneSilentOnFailureAndTheBackKeyClosesTheAdFirst) {
    // The fixture's constructor has already loaded the scene, and the table's start made this one
    // request.
    ASSERT_EQ(service.units, std::vector<std::string>{build::ad_unit});
    answer(never);
    EXPECT_FALSE(table().ads.interstitial);
    EXPECT_FALSE(world.logged("Interstitial ad loaded"));

    table().ads.RequestInterstitial();
    const auto ad = answer(0);
    EXPECT_TRUE(world.logged("Interstitial ad loaded"));
    EXPECT_FALSE(table().ads.handle_back());  // nothing on screen yet
    world.scene().scheduler().start(table().ads.show_ad_menu());
    // No frame has been stepped since the start, so the sequence must run up to its first wait
    // inside the start call.
    EXPECT_EQ(ad->shows, 1);
    EXPECT_TRUE(table().ads.handle_back());
    EXPECT_TRUE(ad->closed);

    // A new request lets go of the advertisement held.
    table().ads.RequestInterstitial();
    // The old advertisement is destroyed at the request, not when the next one arrives: the new
    // load is still unanswered here, and the table holds none.
    EXPECT_EQ(ad->destroyed, 1);
    EXPECT_FALSE(table().ads.interstitial);
}

}  // namespace
