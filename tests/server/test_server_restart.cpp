// The real binary: killed with SIGKILL right after its replies, it loses nothing it acknowledged; and
// two of them on one PostgreSQL database serve one game whichever process each request reaches.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <thread>
#include <vector>

#include "tests/server/server_process.h"

using valcor::Common;
using namespace valcor::test;

namespace {

std::string tag(const std::string& reply, const std::string& name) { return Common::get_xml_data(reply, name); }

class Restart : public ::testing::TestWithParam<std::string> {};

TEST_P(Restart, SigkillLosesNoAcknowledgedChange) {
    if (!TestDatabase::available(GetParam())) GTEST_SKIP() << "VALCOR_TEST_PG_URL is not set";
    TestDatabase database(GetParam());
    ServerProcess server(database.db());
    server.start();

    auto open_game = [&](const std::string& host, const std::string& guest) {
        std::string reply = server.ask("new_game.php", el("version", 2) + el("player_name", "H") + el("avatar_id", 1) +
                                                           el("device_code", host) + el("pickup_on", 0) + el("sevens_on", 1));
        std::string code = tag(reply, "game_code");
        std::string g = el("game_id", tag(reply, "game_id"));
        server.ask("join_game.php", el("version", 1) + el("game_code", code) + el("player_name", "G") +
                                        el("avatar_id", 2) + el("device_code", guest));
        server.ask("start_game.php", g);
        return g;
    };
    std::string playing = open_game("HOSTAAAA", "GUESTAAA");
    std::string finished = open_game("HOSTBBBB", "GUESTBBB");
    std::string deck = tag(server.ask("get_game.php", playing), "deck");
    for (int seat = 0; seat < 2; ++seat)
        server.ask("send_rearrange.php", playing + el("my_id", seat) + el("deck", "") + el("fu", "") + el("fd", "") +
                                             el("hand", seat == 0 ? "1" : "2"));
    server.ask("send_discard.php", playing + el("my_id", 0) + el("turn_id", 1) + el("cards", "1"));
    server.ask("update_cards.php", playing + el("myid", 0) + el("deck", "5") + el("pile", "1") + el("cleared", "") +
                                       el("player0_hand", "6") + el("player0_fu", "") + el("player0_fd", "") +
                                       el("player1_hand", "2") + el("player1_fu", "") + el("player1_fd", ""));
    server.ask("next_turn.php", playing + el("my_id", 0) + el("turn", 1));
    server.ask("set_game_over.php", finished);
    valcor::CurlHttpClient client;
    valcor::HttpCallPtr upload = client.post_multipart(
        server.base() + "/Valcor/image_upload.php",
        {{"device_id", "DEVICE123456", "", ""}, {"UserPic", make_jpeg(320, 320), "avatar.jpg", "image/jpg"}});
    client.wait(upload);
    std::string picture = tag(upload->response.body, "avatar_id");
    ASSERT_FALSE(picture.empty()) << upload->response.body;

    server.kill();
    server.start();

    EXPECT_EQ(tag(server.ask("get_game.php", playing), "deck"), deck);
    std::string poll = server.ask("game_check_in.php", playing + el("myid", 1) + el("turn_id", 1) + el("parity", ""));
    EXPECT_EQ(tag(poll, "discard"), "1");
    EXPECT_NE(tag(poll, "next_turn"), "");
    EXPECT_EQ(tag(server.ask("check_rearrange.php", playing + el("my_id", 1)), "opponent_hand"), "1");
    EXPECT_EQ(tag(server.ask("request_sync.php", playing), "player0_hand"), "6");
    EXPECT_EQ(tag(server.ask("game_check_in.php", finished + el("myid", 1) + el("turn_id", 0) + el("parity", "")), "status"), "0");
    valcor::HttpResponse served = valcor::http_get_blocking(server.base() + "/Valcor/UserPics/" + picture + ".jpg");
    EXPECT_TRUE(served.ok);
    EXPECT_EQ(jpeg_size(served.body), std::make_pair(300, 300));
}

INSTANTIATE_TEST_SUITE_P(Stores, Restart, ::testing::Values("sqlite", "postgres"));

TEST(SharedDatabase, TwoProcessesServeOneGameWhicheverEachSeatReaches) {
    if (!TestDatabase::available("postgres")) GTEST_SKIP() << "VALCOR_TEST_PG_URL is not set";
    TestDatabase database("postgres");
    ServerProcess first(database.db()), second(database.db());
    first.start();
    second.start();
    // Seat 0 talks to the first process only, seat 1 to the second.
    ServerProcess* at[2] = {&first, &second};

    std::string reply = first.ask("new_game.php", el("version", 2) + el("player_name", "Host") + el("avatar_id", 3) +
                                                      el("device_code", "HOSTSHRD") + el("pickup_on", 1) + el("sevens_on", 0));
    std::string code = tag(reply, "game_code");
    std::string g = el("game_id", tag(reply, "game_id"));
    reply = second.ask("join_game.php", el("version", 1) + el("game_code", code) + el("player_name", "Guest") +
                                            el("avatar_id", 7) + el("device_code", "GUESTSHR"));
    ASSERT_EQ(tag(reply, "player_id"), "1") << reply;
    EXPECT_EQ(tag(reply, "host"), "Host");
    EXPECT_EQ(tag(first.ask("waiting_check_in.php", g + el("myid", 0)), "players"),
              el("player_id", 0) + el("player_name", "Host") + el("avatar_id", 3) + "|" + el("player_id", 1) +
                  el("player_name", "Guest") + el("avatar_id", 7));
    EXPECT_EQ(tag(first.ask("start_game.php", g), "error"), "0");
    EXPECT_EQ(tag(second.ask("waiting_check_in.php", g + el("myid", 1)), "status"), "1");
    std::string deck = tag(first.ask("get_game.php", g), "deck");
    EXPECT_EQ(Common::read_card_list(deck).size(), 52u);
    EXPECT_EQ(tag(second.ask("get_game.php", g), "deck"), deck);

    // Seat 1 holds the 3 (id 1), so it opens.
    first.ask("send_rearrange.php", g + el("my_id", 0) + el("deck", "") + el("fu", "10") + el("fd", "11") + el("hand", "2"));
    second.ask("send_rearrange.php", g + el("my_id", 1) + el("deck", "") + el("fu", "20") + el("fd", "21") + el("hand", "1"));
    reply = first.ask("check_rearrange.php", g + el("my_id", 0));
    EXPECT_EQ(tag(reply, "players_ready"), "2");
    EXPECT_EQ(tag(reply, "opponent_hand"), "1");
    EXPECT_EQ(tag(reply, "first_turn"), "1");
    EXPECT_EQ(tag(second.ask("check_rearrange.php", g + el("my_id", 1)), "opponent_fu"), "10");

    // Four turns, each mover's moves reaching the other seat through the other process exactly once.
    int turn_id = 1;
    int mover = 1;
    for (int round = 0; round < 4; ++round) {
        int waiter = 1 - mover;
        std::string card = std::to_string(30 + round);
        std::string base = g + el("my_id", mover) + el("turn_id", turn_id);
        at[mover]->ask("send_discard.php", base + el("cards", card));
        if (round == 2) at[mover]->ask("send_pickup.php", base);
        at[mover]->ask("update_cards.php", g + el("myid", mover) + el("deck", "") + el("pile", card) + el("cleared", "") +
                                               el("player" + std::to_string(mover) + "_hand", "5") + el("player" + std::to_string(mover) + "_fu", "") +
                                               el("player" + std::to_string(mover) + "_fd", "") + el("player" + std::to_string(waiter) + "_hand", "6") +
                                               el("player" + std::to_string(waiter) + "_fu", "") + el("player" + std::to_string(waiter) + "_fd", ""));
        reply = at[mover]->ask("next_turn.php", g + el("my_id", mover) + el("turn", waiter));
        ASSERT_GT(Common::get_xml_int(reply, "turn_id"), turn_id) << reply;
        int next_id = Common::get_xml_int(reply, "turn_id");
        std::string parity = "0000000" + std::to_string(round);
        // The mover's poll reports its fingerprint and the turn it holds.
        std::string own = at[mover]->ask("game_check_in.php", g + el("myid", mover) + el("turn_id", next_id) + el("parity", parity));
        EXPECT_EQ(tag(own, "discard") + tag(own, "next_turn"), "");

        std::string poll = at[waiter]->ask("game_check_in.php", g + el("myid", waiter) + el("turn_id", turn_id) + el("parity", ""));
        EXPECT_EQ(tag(poll, "discard"), card) << "round " << round;
        if (round == 2) {
            EXPECT_EQ(tag(poll, "next_turn"), "");
            poll = at[waiter]->ask("game_check_in.php", g + el("myid", waiter) + el("turn_id", turn_id) + el("parity", ""));
            EXPECT_NE(tag(poll, "pickup"), "");
            EXPECT_EQ(tag(poll, "discard"), "");
        }
        EXPECT_NE(tag(poll, "next_turn"), "");
        // Asked through the first process too: nothing is handed on twice.
        std::string again = at[mover]->ask("game_check_in.php", g + el("myid", waiter) + el("turn_id", turn_id) + el("parity", ""));
        EXPECT_EQ(tag(again, "discard") + tag(again, "pickup") + tag(again, "pickup_fd"), "");

        std::string answer = at[waiter]->ask("get_turn.php", g + el("myid", waiter) + el("parity", parity));
        EXPECT_EQ(tag(answer, "error"), "0");
        EXPECT_EQ(tag(answer, "turn_matches"), "2");
        EXPECT_EQ(tag(answer, "parity_matches"), "2");
        EXPECT_EQ(Common::get_xml_int(answer, "turn"), waiter);
        EXPECT_EQ(tag(at[waiter]->ask("get_turn.php", g + el("myid", waiter) + el("parity", "ffffffff")), "parity_matches"), "1");
        EXPECT_EQ(tag(at[waiter]->ask("request_sync.php", g), "pile"), card);
        at[waiter]->ask("game_check_in.php", g + el("myid", waiter) + el("turn_id", next_id) + el("parity", parity));
        turn_id = next_id;
        mover = waiter;
    }
    second.ask("set_game_over.php", g);
    EXPECT_EQ(tag(first.ask("game_check_in.php", g + el("myid", 0) + el("turn_id", turn_id) + el("parity", "")), "status"), "0");

    // The rematch under the same code is one game, whichever process each player asks.
    std::string rematch = tag(second.ask("join_game.php", el("version", 1) + el("game_code", code) + el("player_name", "Guest") +
                                                             el("avatar_id", 7) + el("device_code", "GUESTSHR")),
                              "game_id");
    EXPECT_NE(rematch, tag(g, "game_id"));
    EXPECT_EQ(tag(first.ask("join_game.php", el("version", 1) + el("game_code", code) + el("player_name", "Host") +
                                                 el("avatar_id", 3) + el("device_code", "HOSTSHRD")),
                  "game_id"),
              rematch);
}

}  // namespace
