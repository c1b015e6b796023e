// Coming back to an online game: a phone killed and started again, a network cut, a friend who
// never comes back. Two clients and the real server on one virtual clock.
#include <optional>

#include "tests/online/online_bot.h"

namespace valcor::online_test {
namespace {

std::unique_ptr<Client>& side(OnlineHarness& h, bool host) { return host ? h.host : h.guest; }

// From the main menu of a restarted app, back to the table by the menu's entry.
void come_back(OnlineHarness& h, std::unique_ptr<Client>& client) {
    h.restart(client);
    ASSERT_EQ(client->scene(), "Menu");
    ASSERT_TRUE(client->object("resume_online").visible) << "no way back to the game on the menu";
    ASSERT_TRUE(client->scenes.current()->invoke("OnButton", "Resume_Online"));
    client->scenes.apply_pending();
    ASSERT_EQ(client->scene(), "FriendsTable");
}

struct KillCase {
    const char* name;
    bool host;            // which phone is killed
    const char* trigger;  // killed right after this request reached the server; "" while rearranging
};

class KilledAndRestarted : public ::testing::TestWithParam<KillCase> {};

TEST_P(KilledAndRestarted, ComesBackToTheSameTableAndTheGameEndsAlike) {
    const KillCase& c = GetParam();
    OnlineHarness h;
    ASSERT_TRUE(h.meet());
    std::optional<Bot> host(std::in_place, Bot{*h.host, 3}), guest(std::in_place, Bot{*h.guest, 4});
    std::unique_ptr<Client>& victim = side(h, c.host);
    bool killed = false;
    int sent_before = 0;
    h.each_frame = [&] {
        if (!killed) {
            const bool now = std::string(c.trigger).empty()
                                 ? victim->scene() == "FriendsTable" && victim->game().state == 1
                                 : victim->http.count(c.trigger) > sent_before;
            // Not the first of its kind: the game is under way by then.
            if (now && (std::string(c.trigger).empty() || victim->game().turn_id >= 3)) {
                h.kill(victim);
                killed = true;
                return;
            }
            if (!std::string(c.trigger).empty()) sent_before = victim->http.count(c.trigger);
        }
        if (!h.host->paused) host->act(h.now());
        if (!h.guest->paused) guest->act(h.now());
    };
    ASSERT_TRUE(h.run_until([&] { return killed; }, 600)) << "the moment never came";
    h.run(5);  // away for a while
    come_back(h, victim);
    (c.host ? host : guest).emplace(Bot{*victim, c.host ? 5u : 6u});
    FriendsGame& back = victim->game();
    // The table as the game stands, not a fresh deal: the friend's table once the moves are replayed.
    FriendsGame& friend_game = side(h, !c.host)->game();
    h.each_frame = nullptr;
    ASSERT_TRUE(h.run_until([&] { return !back.discarding && !back.dealing && back.cards_moving.empty() &&
                                         back.state >= 1 && table_difference(back, friend_game).empty(); }, 5))
        << table_difference(back, friend_game) << "\nback " << fields_of(back);
    EXPECT_EQ(drawing_fault(back), "");
    if (std::string(c.trigger).empty()) {
        EXPECT_EQ(back.state, 1);
    } else {
        EXPECT_GE(back.state, 2) << "the rearranging again";
    }
    EXPECT_EQ(victim->http.count("get_game.php"), 1) << "the menu's question only: the table is not dealt again";
    EXPECT_EQ(victim->http.count("rejoin_game.php"), 1);

    h.each_frame = [&] {
        host->act(h.now());
        guest->act(h.now());
    };
    ASSERT_TRUE(h.run_until([&] { return h.host->game().game_over && h.guest->game().game_over; }, 900))
        << table_difference(h.host->game(), h.guest->game()) << "\nhost " << fields_of(h.host->game())
        << "\nguest " << fields_of(h.guest->game());
    h.each_frame = nullptr;
    h.run(6);
    FriendsGame& a = h.host->game();
    FriendsGame& b = h.guest->game();
    EXPECT_EQ(std::set<int>({a.state, b.state}), std::set<int>({7, 8}));
    EXPECT_FALSE(a.ErrorPopup->visible);
    EXPECT_FALSE(b.ErrorPopup->visible);
    EXPECT_EQ(table_difference(a, b), "");
    expect_partition(a);
    expect_partition(b);
    // The game is over: nothing is left to come back to.
    EXPECT_FALSE(h.host->store.has(FriendsGame::rejoin_key));
    EXPECT_FALSE(h.guest->store.has(FriendsGame::rejoin_key));
}

INSTANTIATE_TEST_SUITE_P(
    Moments, KilledAndRestarted,
    ::testing::Values(KillCase{"GuestWhileRearranging", false, ""}, KillCase{"HostWhileRearranging", true, ""},
                      KillCase{"GuestAfterADiscard", false, "send_discard.php"},
                      KillCase{"HostAfterADiscard", true, "send_discard.php"},
                      KillCase{"GuestDuringAPickUp", false, "send_pickup.php"},
                      KillCase{"HostDuringAPickUp", true, "send_pickup.php"},
                      KillCase{"GuestHandingTheTurnOver", false, "update_cards.php"},
                      KillCase{"HostHandingTheTurnOver", true, "update_cards.php"}),
    [](const auto& info) { return std::string(info.param.name); });

// Whole games with requests lost now and then, each side killed at random moments (while
// rearranging, during a pick-up, mid-turn...) and started again a little later: both tables end alike.
class KilledAtRandomMoments : public ::testing::TestWithParam<int> {};

TEST_P(KilledAtRandomMoments, TheGameEndsAlike) {
    const int seed = GetParam();
    std::mt19937_64 rng(seed);
    const auto between = [&](double low, double high) { return std::uniform_real_distribution<double>(low, high)(rng); };
    OnlineHarness h(seed);
    ASSERT_TRUE(h.meet(seed % 2));
    h.host->http.drop_share = 0.05;
    h.guest->http.drop_share = 0.05;
    std::optional<Bot> host(std::in_place, Bot{*h.host, 3u + seed}), guest(std::in_place, Bot{*h.guest, 4u + seed});
    double next_kill = h.now() + between(1, 40);
    int kills = 0;
    std::unique_ptr<Client>* away = nullptr;
    double back_at = 0;
    h.each_frame = [&] {
        if (!away && kills < 8 && h.now() >= next_kill && !h.host->game().game_over && !h.guest->game().game_over) {
            away = rng() % 2 ? &h.host : &h.guest;
            h.kill(*away);
            back_at = h.now() + between(0.1, 12);
            ++kills;
            return;
        }
        if (away && h.now() >= back_at) {
            std::unique_ptr<Client>& client = *away;
            h.restart(client);
            client->http.drop_share = 0.05;
            client->http.seed(seed * 7 + kills);
            if (client->object("resume_online").visible) {
                client->scenes.current()->invoke("OnButton", "Resume_Online");
                client->scenes.apply_pending();
            }
            (away == &h.host ? host : guest).emplace(Bot{*client, 100u * (away == &h.host ? 1 : 2) + kills});
            away = nullptr;
            next_kill = h.now() + between(0.05, 20);
            return;
        }
        for (auto [client, bot] : {std::pair{&h.host, &host}, std::pair{&h.guest, &guest}})
            if (away != client && (*client)->scene() == "FriendsTable") (*bot)->act(h.now());
    };
    const auto both_at_table = [&] { return !away && h.host->scene() == "FriendsTable" && h.guest->scene() == "FriendsTable"; };
    ASSERT_TRUE(h.run_until([&] { return both_at_table() && h.host->game().game_over && h.guest->game().game_over; }, 1500))
        << "kills " << kills << "\n"
        << (both_at_table() ? table_difference(h.host->game(), h.guest->game()) + "\nhost " + fields_of(h.host->game()) +
                                  "\nguest " + fields_of(h.guest->game())
                            : h.host->scene() + " / " + h.guest->scene());
    h.each_frame = nullptr;
    h.run(6);
    FriendsGame& a = h.host->game();
    FriendsGame& b = h.guest->game();
    EXPECT_EQ(std::set<int>({a.state, b.state}), std::set<int>({7, 8}))
        << "kills " << kills << ", popups " << a.ErrorText->text->text << " / " << b.ErrorText->text->text;
    EXPECT_EQ(table_difference(a, b), "") << "kills " << kills;
    expect_partition(a);
    expect_partition(b);
    EXPECT_EQ(drawing_fault(a), "");
    EXPECT_EQ(drawing_fault(b), "");
}

INSTANTIATE_TEST_SUITE_P(Seeds, KilledAtRandomMoments, ::testing::Range(1, 81));

TEST(Rejoin, TheTurnAndItsClockGoOnWhereTheyWere) {
    OnlineHarness h;
    ASSERT_TRUE(h.meet());
    Bot host{*h.host, 3}, guest{*h.guest, 4};
    // The guest's app dies as one of its turns begins, after the opening.
    h.each_frame = [&] {
        if (!h.guest->paused && h.guest->game().state == 4 && h.guest->game().turn_id >= 3) return h.kill(h.guest);
        host.act(h.now());
        if (!h.guest->paused) guest.act(h.now());
    };
    ASSERT_TRUE(h.run_until([&] { return h.guest->paused; }, 300));
    const int turn_id = h.guest->game().turn_id;
    const double died = h.now();
    h.run(6);
    come_back(h, h.guest);
    h.each_frame = nullptr;
    FriendsGame& back = h.guest->game();
    ASSERT_TRUE(h.run_until([&] { return back.state == 4; }, 3));
    EXPECT_EQ(back.turn_id, turn_id);
    EXPECT_EQ(back.turn, back.my_id);
    // Twenty seconds from the start of the turn, six of them spent away.
    EXPECT_LE(back.time_left, 14);
    EXPECT_GE(back.time_left, 12);
    // Nobody taps: the autoplay comes at the turn's usual end, counted from its start.
    ASSERT_TRUE(h.run_until([&] { return back.state != 4 || back.discarding; }, 25));
    EXPECT_NEAR(h.now() - died, 20.5, 1.5);
}

struct EndCase {
    const char* name;
    bool friend_wins;  // else the friend's app stays away until the game is given up
    const char* directions;  // when the friend wins, the loser is told the winner's name
    const char* error;
};

class RestartAfterTheEnd : public ::testing::TestWithParam<EndCase> {};

TEST_P(RestartAfterTheEnd, ShowsWhatHappened) {
    const EndCase& c = GetParam();
    OnlineHarness h;
    ASSERT_TRUE(h.meet());
    // The phone that goes away: in a game won by the friend, the loser's, just as the friend wins.
    std::unique_ptr<Client>* away = &h.guest;
    std::string expected = c.directions;
    if (c.friend_wins) {
        Bot host{*h.host, 3}, guest{*h.guest, 4};
        away = nullptr;
        h.each_frame = [&] {
            if (away) return;
            if (h.host->game().state == 7 || h.guest->game().state == 7) {
                away = h.host->game().state == 7 ? &h.guest : &h.host;
                expected = "Sorry, " + (away == &h.guest ? h.host : h.guest)->game().player_name + " Won :(";
                h.kill(*away);
                return;
            }
            host.act(h.now());
            guest.act(h.now());
        };
        ASSERT_TRUE(h.run_until([&] { return away != nullptr; }, 900));
        h.each_frame = nullptr;
        h.run(3);
    } else {
        h.run(2);
        h.kill(h.guest);
        ASSERT_TRUE(h.run_until([&] { return h.host->game().game_over; }, 40));
    }
    std::unique_ptr<Client>& returning = *away;
    std::unique_ptr<Client>& other = away == &h.guest ? h.host : h.guest;
    come_back(h, returning);
    FriendsGame& back = returning->game();
    ASSERT_TRUE(h.run_until([&] { return back.game_over; }, 3));
    EXPECT_EQ(back.directions(), expected);
    EXPECT_EQ(back.ErrorPopup->visible, *c.error != '\0');
    if (*c.error) {
        EXPECT_EQ(back.ErrorText->text->text, c.error);
    }
    EXPECT_FALSE(returning->store.has(FriendsGame::rejoin_key));
    if (c.friend_wins) {
        EXPECT_EQ(back.state, 8);
        EXPECT_EQ(table_difference(back, other->game()), "");
        ASSERT_TRUE(h.run_until([&] { return back.PlayAgain->visible; }, 6));
    }
    // Started once more, the menu no longer offers the ended game.
    h.kill(returning);
    h.restart(returning);
    EXPECT_FALSE(returning->object("resume_online").visible);
}

INSTANTIATE_TEST_SUITE_P(
    Endings, RestartAfterTheEnd,
    ::testing::Values(EndCase{"FriendWon", true, "", ""},
                      EndCase{"GivenUp", false, "",
                              "Player left game...\nSorry, a player has left, the game cannot continue..."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Rejoin, TheMenuForgetsAGameTheServerNoLongerHolds) {
    OnlineHarness h;
    ASSERT_TRUE(h.meet());
    // The guest's record names a game the server never had.
    h.guest->store.set_text(FriendsGame::rejoin_key, "<game_id>12345</game_id><my_id>1</my_id>");
    h.kill(h.host);
    h.restart(h.host);
    h.kill(h.guest);
    h.restart(h.guest);
    h.run(0.5);
    EXPECT_TRUE(h.host->object("resume_online").visible) << "the host's game is still on the server";
    EXPECT_TRUE(h.host->store.has(FriendsGame::rejoin_key));
    EXPECT_FALSE(h.guest->object("resume_online").visible) << "no such game on the server";
    EXPECT_FALSE(h.guest->store.has(FriendsGame::rejoin_key));
}

// The host's network is cut for twenty seconds: its requests fail at once, or go into a link that
// never answers (the requests under way when it comes back stay unanswered for ever).
class ANetworkCutOfTwentySeconds : public ::testing::TestWithParam<bool> {};

TEST_P(ANetworkCutOfTwentySeconds, ShowsReconnectingAndResumes) {
    const bool silent = GetParam();
    OnlineHarness h;
    ASSERT_TRUE(h.meet());
    Bot host{*h.host, 3}, guest{*h.guest, 4};
    double cut_from = -1;
    const auto cut = [&] { return cut_from >= 0 && h.now() >= cut_from && h.now() < cut_from + 20; };
    if (silent)
        h.host->http.silent = cut;
    else
        h.host->http.drop = [&](const std::string&, const std::string&) { return cut(); };
    std::string host_notice, guest_notice;
    h.each_frame = [&] {
        if (cut_from < 0 && h.host->game().turn_id >= 4) cut_from = h.now();
        if (cut_from >= 0 && h.now() > cut_from + 15 && h.now() < cut_from + 16) {
            host_notice = h.host->text("ReconnectNotice");
            guest_notice = h.guest->text("ReconnectNotice");
        }
        host.act(h.now());
        guest.act(h.now());
    };
    ASSERT_TRUE(h.run_until([&] { return h.host->game().game_over && h.guest->game().game_over; }, 900))
        << table_difference(h.host->game(), h.guest->game());
    ASSERT_GE(cut_from, 0);
    EXPECT_EQ(host_notice, "Reconnecting...");
    EXPECT_EQ(guest_notice.rfind("Ann is reconnecting...\nThe game waits ", 0), 0u) << guest_notice;
    h.each_frame = nullptr;
    h.run(6);
    FriendsGame& a = h.host->game();
    FriendsGame& b = h.guest->game();
    EXPECT_EQ(std::set<int>({a.state, b.state}), std::set<int>({7, 8})) << a.ErrorText->text->text;
    EXPECT_EQ(table_difference(a, b), "");
    EXPECT_FALSE(h.host->object("ReconnectNotice").visible);
    EXPECT_FALSE(h.guest->object("ReconnectNotice").visible);
}

INSTANTIATE_TEST_SUITE_P(Links, ANetworkCutOfTwentySeconds, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "Silent" : "Failing"); });

TEST(Rejoin, AFriendWhoNeverComesBackEndsTheGameAtTheUsualTime) {
    OnlineHarness h;
    ASSERT_TRUE(h.meet());
    Bot host{*h.host, 3}, guest{*h.guest, 4};
    h.each_frame = [&] {
        if (!h.guest->paused && h.guest->game().turn_id >= 3) return h.kill(h.guest);
        host.act(h.now());
        if (!h.guest->paused) guest.act(h.now());
    };
    ASSERT_TRUE(h.run_until([&] { return h.guest->paused; }, 300));
    const double gone = h.now();
    h.run(10);
    EXPECT_TRUE(h.host->object("ReconnectNotice").visible);
    // Ten seconds after the last request of the guest's, give or take the poll's half second.
    const std::string notice = h.host->text("ReconnectNotice");
    const std::string start = "Bob is reconnecting...\nThe game waits ";
    ASSERT_EQ(notice.rfind(start, 0), 0u) << notice;
    const int left = std::stoi(notice.substr(start.size()));
    EXPECT_GE(left, 19);
    EXPECT_LE(left, 21);
    EXPECT_EQ(notice.substr(notice.size() - 13), " more seconds");
    ASSERT_TRUE(h.run_until([&] { return h.host->game().game_over; }, 30));
    EXPECT_NEAR(h.now() - gone, 30, 1.5);
    EXPECT_EQ(h.host->text("ErrorText"), "Player left game...\nSorry, a player has left, the game cannot continue...");
    EXPECT_FALSE(h.host->object("ReconnectNotice").visible);
}

}  // namespace
}  // namespace valcor::online_test
