/*
 * Loads one interstitial for a game table and plays the timed sequences around it.
 * RequestInterstitial() fills the handle when a load succeeds, and the tasks show it if it is
 * ready then and go on in either case. Leaving the table goes through leave_with_ad() before the
 * menu loads or the app quits.
 */
#include "ads/table_ads.h"

#include "build_settings.h"
#include "platform/scene.h"
#include "platform/scene_manager.h"

namespace valcor {

TableAds::TableAds(Scene& scene) : scene_(scene), unit_(build::ad_unit) {}

TableAds::~TableAds() {
    if (interstitial) interstitial->destroy();
}

void TableAds::RequestInterstitial() {
    // The old advertisement is taken off the screen first; until the new one arrives the table has
    // none.
    if (interstitial) {
        interstitial->destroy();
        interstitial.reset();
    }
    AdService* service = scene_.platform().ads;
    if (!service) return;
    // The answer comes from a task of this scene, which ends before the table that owns us.
    service->load_interstitial(scene_, unit_, AdRequest{}, [this](InterstitialPtr ad, const std::string& error) {
        if (!ad || !error.empty()) return;
        scene_.platform().log.line("Interstitial ad loaded");
        interstitial = std::move(ad);
    });
}

bool TableAds::ready() const { return interstitial && interstitial->can_show(); }

void TableAds::show_if_ready() {
    if (ready()) interstitial->show();
}

Task TableAds::show_ad(int state, Node* PlayAgain) {
    if (state > 6) co_await wait(3);
    show_if_ready();
    co_await wait(1.5);
    // The panel appears whether or not an advertisement was shown; a null panel is accepted.
    if (PlayAgain) PlayAgain->visible = true;
}

// Takes 0.75 s when an advertisement is ready at once. Otherwise it waits 1 s for one, then 0.5 s
// more if it came or 0.25 s if not. The overlay is not waited for, so the scene change can cut it
// short.
Task TableAds::leave_with_ad() {
    if (ready()) {
        interstitial->show();
        co_await wait(0.5);
        co_await wait(0.25);
        co_return;
    }
    co_await wait(1);
    // One that arrived in the meantime is still shown.
    if (ready()) {
        interstitial->show();
        co_await wait(0.25);
        co_await wait(0.25);
    } else {
        co_await wait(0.25);
    }
}

Task TableAds::show_ad_menu() {
    co_await leave_with_ad();
    scene_.manager().load("Menu");
}

Task TableAds::show_ad_exit() {
    co_await leave_with_ad();
    scene_.platform().system.quit();
}

bool TableAds::handle_back() { return interstitial && interstitial->handle_back(); }

}  // namespace valcor
