#pragma once
// The advertisement sequences of a game table, shared by both tables: the table owns one and its
// operations of the same names call into it. Every wait here is part of the game's pacing.
#include <string>

#include "platform/ad_service.h"
#include "platform/node.h"
#include "platform/task.h"

namespace valcor {

class Scene;

class TableAds {
public:
    explicit TableAds(Scene& scene);
    ~TableAds();
    TableAds(const TableAds&) = delete;
    TableAds& operator=(const TableAds&) = delete;

    // The advertisement ready for showing; empty until a load succeeds.
    InterstitialPtr interstitial;

    // Loads one advertisement for the table; a failed load leaves the table without one, silently.
    void RequestInterstitial();
    bool ready() const;

    // The end of a game: after 3 s (the game has ended when state is above 6) the advertisement,
    // then after 1.5 s the end-of-game panel.
    Task show_ad(int state, Node* PlayAgain);
    // The advertisement, then the main menu, or the end of the app.
    Task show_ad_menu();
    Task show_ad_exit();

    // The back key goes to an advertisement on screen first; returns whether it took the key.
    bool handle_back();

private:
    Task leave_with_ad();
    void show_if_ready();

    Scene& scene_;
    std::string unit_;
};

}  // namespace valcor
