// The lobby for host and guest against the real server.
#include "platform/share_sheet.h"
#include "tests/online/online_harness.h"

namespace valcor::online_test {
namespace {

// The host is checked alone first, because the guest's arrival moves the player markers and swaps
// the footer for the Play button. Each stage gives the lobby a second or more of virtual time, 60
// frames, to poll and redraw.
TEST(Lobby, HostAndGuestMeetAndLeaveForTheTable) {
    OnlineHarness h;
    h.host->open("Friends");
    ASSERT_TRUE(h.run_until([&] { return !h.host->lobby().game_code.empty(); }, 2));
    const std::string code = h.host->lobby().game_code;
    EXPECT_EQ(code.size(), 5u);
    EXPECT_EQ(h.host->text("HeaderText"), "Give this code to a\nfriend to join:");
    EXPECT_EQ(h.host->text("GameCode"), code);
    EXPECT_EQ(h.host->store.get_text("game_code"), code);
    h.run(1);
    EXPECT_EQ(h.host->text("FooterText"), "Waiting for opponent...");
    EXPECT_TRUE(h.host->object("Player1").visible);
    EXPECT_FALSE(h.host->object("Player2").visible);
    EXPECT_EQ(h.host->object("Player1").local_position(), (Vec3{0, -20, 0}));
    EXPECT_FALSE(h.host->object("PlayButton").visible);

    // The code has to be in the store before the scene opens: a stored code makes the lobby join
    // that game, while without one it asks the server for a new code.
    h.guest->store.set_text("game_code", code);
    h.guest->open("Friends");
    h.run(1);
    EXPECT_EQ(h.guest->lobby().my_id, 1);
    EXPECT_EQ(h.guest->text("HeaderText"), "Welcome Bob!");
    EXPECT_EQ(h.guest->text("FooterText"), "Waiting for Ann to start the game...");
    EXPECT_FALSE(h.guest->object("PlayButton").visible);
    // Both phones show seat 0 on the left and seat 1 on the right, whoever is looking, so the same
    // names are expected in the same places on each.
    for (Client* c : {h.host.get(), h.guest.get()}) {
        EXPECT_EQ(c->object("Player1").local_position(), (Vec3{-85, -20, 0}));
        EXPECT_EQ(c->object("Player2").local_position(), (Vec3{85, -20, 0}));
        EXPECT_EQ(c->object("Player1").find_path("wstega/Text")->text->text, "Ann");
        EXPECT_EQ(c->object("Player2").find_path("wstega/Text")->text->text, "Bob");
    }
    EXPECT_TRUE(h.host->object("PlayButton").visible);
    EXPECT_FALSE(h.host->object("FooterText").visible);

    h.host->lobby().Click_Play();
    ASSERT_TRUE(h.run_until([&] { return h.host->scene() == "FriendsTable" && h.guest->scene() == "FriendsTable"; }, 3));
    EXPECT_EQ(h.guest->store.get_int("MyID"), 1);
    EXPECT_EQ(h.host->store.get_int("MyID"), 0);
    EXPECT_EQ(h.host->store.get_int("game_id"), h.guest->store.get_int("game_id"));
    EXPECT_EQ(h.guest->store.get_text("opponent"),
              "<opponent_id>0</opponent_id><opponent_name>Ann</opponent_name><opponent_avatar>0</opponent_avatar>\n");

}

TEST(Lobby, TheOpenMenuPausesThePollAndASlowReplyIsNotUsed) {
    OnlineHarness h;
    h.host->open("Friends");
    h.run(1);
    h.host->lobby().Click_Menu();
    // The count rises when a request is made, not when its reply arrives, so it can be read right
    // after the click; one poll in the next 3 s would break the equality.
    const int polls = h.host->http.count("waiting_check_in.php");
    h.run(3);
    EXPECT_EQ(h.host->http.count("waiting_check_in.php"), polls);
    h.host->lobby().Click_Menu();
    h.run(1);
    EXPECT_GT(h.host->http.count("waiting_check_in.php"), polls);

    // Ten ticks of 0.05 s pass before this reply arrives.
    h.host->http.latency = 0.6;
    // Latency belongs to one client, so the guest still joins at once. The server knows of the
    // guest while the host's replies are on their way, 0.6 s against the 0.5 s of ten ticks.
    h.guest->store.set_text("game_code", h.host->lobby().game_code);
    h.guest->open("Friends");
    h.run(1.3);
    EXPECT_EQ(h.host->text("ErrorText"), "Your Internet connection is too slow\nplease try again later...");
    EXPECT_TRUE(h.host->object("ErrorPopup").visible);
    EXPECT_FALSE(h.host->object("MainPanel").visible);
    // The late reply is dropped whole: the seat stays at -1, no opponent. Polling goes on behind
    // the error, and the first prompt reply fills it with 1.
    EXPECT_EQ(h.host->lobby().opponent_id, -1);
    h.host->http.latency = 0;
    h.run(1);
    EXPECT_EQ(h.host->lobby().opponent_id, 1);
}

// The invitation is shared from the lobby's menu; its picture shows the lobby with the code.
TEST(Lobby, TheInvitationPictureShowsTheCodeNotTheMenu) {
    // This sheet looks at the scene at the moment it is asked to share, since the menu's state
    // afterwards would not tell what the picture held.
    struct Sheet final : ShareSheet {
        Client* lobby = nullptr;
        int opened = 0;
        // Both start at the failing value, so a share that never happens cannot pass.
        bool menu_shown = true, code_shown = false;
        void share(Scene&, const ShareContent&, ShareHandler) override {
            ++opened;
            menu_shown = lobby->object("ClickMenuPanel").active_in_hierarchy();
            code_shown = lobby->object("GameCode").active_in_hierarchy() && !lobby->text("GameCode").empty();
        }
        bool is_open() const override { return false; }
        bool handle_back() override { return false; }
    } sheet;
    // Declared after the sheet and so destroyed before it; the host's platform keeps a pointer to
    // the sheet.
    OnlineHarness h;
    sheet.lobby = h.host.get();
    h.host->platform.share = &sheet;
    h.host->open("Friends");
    ASSERT_TRUE(h.run_until([&] { return !h.host->lobby().game_code.empty(); }, 2));
    h.host->lobby().Click_Menu();
    h.run(0.1);
    h.host->scenes.current()->invoke("share", "");
    h.run(0.1);
    EXPECT_EQ(sheet.opened, 1);
    EXPECT_FALSE(sheet.menu_shown);
    EXPECT_TRUE(sheet.code_shown);
}

TEST(Lobby, ErrorTexts) {
    OnlineHarness h;
    struct Case {
        const char* name;
        std::function<void(Client&)> arrange;
        const char* text;
    } cases[] = {
        {"unknown code", [](Client& c) { c.store.set_text("game_code", "ZZZZZ"); },
         "Sorry, this game code isn't working...\nPlease try again..."},
        {"no server for a new code",
         [](Client& c) {
             // The store carries over from the case before, and the code left there would turn
             // this into a join.
             c.store.remove("game_code");
             c.http.drop = [](const std::string&, const std::string&) { return true; };
         },
         "Could not connect to server. \nPlease check your connection or try again later..."},
        {"no server to join",
         [](Client& c) {
             c.store.set_text("game_code", "ABCDE");
             c.http.drop = [](const std::string&, const std::string&) { return true; };
         },
         "Could not connect to server. \nPlease check your connection or try again later..."},
    };
    // The cases share one guest, so a case has to set up everything it depends on before the lobby
    // opens and reads it.
    for (const Case& c : cases) {
        Client& client = *h.guest;
        // Without this the drop rule of one case would still cut off the server in the next.
        client.http.drop = nullptr;
        c.arrange(client);
        client.open("Friends");
        h.run(0.5);
        EXPECT_EQ(client.text("ErrorText"), c.text) << c.name;
        EXPECT_TRUE(client.object("ErrorPopup").visible) << c.name;
    }
}

}  // namespace
}  // namespace valcor::online_test
