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

#include "tests/server/protocol_game.h"
#include "tests/server/server_process.h"

using valcor::Common;
using namespace valcor::test;

namespace {

// Plays whole games over the protocol against running server processes and checks what the clients
// can still read afterwards. Restart fills a database through one process, kills it, starts it
// again on the same database and compares new replies with what was recorded before the kill.
// SharedDatabase starts two processes on one database and sends each seat to its own. Both tests
// carry ids and codes from one reply into the next request with tag() and el(), so the order of
// the requests matters.
std::string tag(const std::string& reply, const std::string& name) { return Common::get_xml_data(reply, name); }

class Restart : public ::testing::TestWithParam<std::string> {};

TEST_P(Restart, SigkillLosesNoAcknowledgedChange) {
    if (!TestDatabase::available(GetParam())) GTEST_SKIP() << "VALCOR_TEST_PG_URL is not set";
    // Declared before the server, so it is destroyed after it and outlives the object that uses
    // it.
    TestDatabase database(GetParam());
    // Requests come faster than a phone's here: the per-seat pace does not hold them up.
    const std::vector<std::string> fast = {"--seat-rate", "100000", "--seat-burst", "100000"};
    ServerProcess server(database.db(), fast);
    server.start();

    // Creates, joins and starts a game in that order: joining needs the code from the first reply,
    // starting needs its id. Returns the id already wrapped as an element, so callers append
    // further elements to it.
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
    // The seat is ignored because a single process answers both.
    const auto call = [&server](int, const std::string& endpoint, const std::string& text) {
        return server.call(endpoint, text);
    };
    // One turn of the one game, not yet seen by the other seat; the other game played to its end.
    ProtocolGame turn(call, std::stoi(tag(playing, "game_id")), 3);
    // Set before the turn is played: the moves must still be waiting for the other seat when the
    // process dies, or the polls after the restart would have nothing to prove.
    turn.other_polls = false;
    ASSERT_TRUE(turn.start());
    // Read before play_turn(), which may pass the move on. The checks below need the seat that
    // made the turn.
    const int opener = turn.table().seat_to_move();
    turn.play_turn();
    const std::vector<std::string> moves = turn.reported;
    ProtocolGame whole(call, std::stoi(tag(finished, "game_id")), 4);
    ASSERT_TRUE(whole.start());
    // The cap of 1500 turns keeps a game that never ends from hanging the test; the check on the
    // winner then fails instead.
    while (whole.play_turn() && whole.turns < 1500) {}
    ASSERT_GE(whole.winner(), 0);
    valcor::CurlHttpClient client;
    // The picture goes in at 320 by 320 and is expected back at 300 by 300 after the restart.
    valcor::HttpCallPtr upload = client.post_multipart(
        server.base() + "/Valcor/image_upload.php",
        {{"device_id", "DEVICE123456", "", ""}, {"UserPic", make_jpeg(320, 320), "avatar.jpg", "image/jpg"}});
    client.wait(upload);
    std::string picture = tag(upload->response.body, "avatar_id");
    // Stop here without an id, since the picture's address is built from it below.
    ASSERT_FALSE(picture.empty()) << upload->response.body;

    // Nothing is asked between the last reply and the kill, so whatever those replies acknowledged
    // must already be in the store.
    server.kill();
    server.start();

    EXPECT_EQ(tag(server.ask("get_game.php", playing), "deck"), deck);
    // The seat that did not move: with opener 0 this is myid 1.
    const std::string other = el("myid", 1 - opener) + el("turn_id", 1) + el("parity", "");
    std::string poll = server.ask("game_check_in.php", playing + other);
    // front() on an empty vector is undefined, so this has to stop the test first.
    ASSERT_FALSE(moves.empty());
    EXPECT_EQ("discard " + tag(poll, "discard"), moves.front());
    // Each poll hands over one move. With three moves, one poll was made above and two follow
    // here, so the last reply must carry next_turn.
    for (size_t i = 1; i < moves.size(); ++i) poll = server.ask("game_check_in.php", playing + other);
    EXPECT_NE(tag(poll, "next_turn"), "");
    // Seat 1 asks, so the opponent is seat 0. The expected hand is the arranged one, while
    // request_sync below is compared with the table as the turn left it.
    EXPECT_EQ(tag(server.ask("check_rearrange.php", playing + el("my_id", 1)), "opponent_hand"),
              Common::Card_List_CSV(turn.arranged.hand[0].to_vector()));
    EXPECT_EQ(tag(server.ask("request_sync.php", playing), "player0_hand"),
              Common::Card_List_CSV(turn.table().hand[0].to_vector()));
    // The server's own table came back too: the seat that moved may not move again.
    EXPECT_EQ(server.call("send_pickup.php", playing + el("my_id", opener) + el("turn_id", 2)).status, 409);
    EXPECT_EQ(tag(server.ask("game_check_in.php", finished + el("myid", 1) + el("turn_id", 0) + el("parity", "")), "status"), "0");
    valcor::HttpResponse served = valcor::http_get_blocking(server.base() + "/Valcor/UserPics/" + picture + ".jpg");
    EXPECT_TRUE(served.ok);
    EXPECT_EQ(jpeg_size(served.body), std::make_pair(300, 300));
}

// These strings are what GetParam() returns, so the whole test runs once per store.
INSTANTIATE_TEST_SUITE_P(Stores, Restart, ::testing::Values("sqlite", "postgres"));

TEST(SharedDatabase, TwoProcessesServeOneGameWhicheverEachSeatReaches) {
    if (!TestDatabase::available("postgres")) GTEST_SKIP() << "VALCOR_TEST_PG_URL is not set";
    TestDatabase database("postgres");
    const std::vector<std::string> fast = {"--seat-rate", "100000", "--seat-burst", "100000"};
    ServerProcess first(database.db(), fast), second(database.db(), fast);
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
    // The code was issued by the first process and is redeemed at the second, which can know it
    // only through the database.
    ASSERT_EQ(tag(reply, "player_id"), "1") << reply;
    EXPECT_EQ(tag(reply, "host"), "Host");
    EXPECT_EQ(tag(first.ask("waiting_check_in.php", g + el("myid", 0)), "players"),
              el("player_id", 0) + el("player_name", "Host") + el("avatar_id", 3) + "|" + el("player_id", 1) +
                  el("player_name", "Guest") + el("avatar_id", 7));
    EXPECT_EQ(tag(first.ask("start_game.php", g), "error"), "0");
    // Started through the first process, yet the second must report it to the waiting guest.
    EXPECT_EQ(tag(second.ask("waiting_check_in.php", g + el("myid", 1)), "status"), "1");
    std::string deck = tag(first.ask("get_game.php", g), "deck");
    EXPECT_EQ(Common::read_card_list(deck).size(), 52u);
    EXPECT_EQ(tag(second.ask("get_game.php", g), "deck"), deck);

    // A whole game, each seat asking its own process; every reported move reaches the other seat
    // through the other process exactly once, in order.
    ProtocolGame game(
        [&at, &first](int seat, const std::string& endpoint, const std::string& text) {
            // A negative seat stands for no player and goes to the first process; without this
            // test it would index before the array.
            return (seat < 0 ? &first : at[seat])->call(endpoint, text);
        },
        std::stoi(tag(g, "game_id")), 8);
    ASSERT_TRUE(game.start());
    // Seat 1 asks the second process for what seat 0 laid face up through the first.
    EXPECT_EQ(tag(second.ask("check_rearrange.php", g + el("my_id", 1)), "opponent_fu"),
              Common::Card_List_CSV(game.arranged.faceup[0].to_vector()));
    while (game.play_turn() && game.turns < 1500) {}
    ASSERT_GE(game.winner(), 0);
    EXPECT_TRUE(game.relayed_as_reported);
    EXPECT_TRUE(game.turn_query_right);
    // Compared with an empty list rather than by size, so a failure prints the refused entries.
    EXPECT_EQ(game.refused, std::vector<std::string>{});
    EXPECT_EQ(tag(first.ask("game_check_in.php", g + el("myid", 0) + el("turn_id", 0) + el("parity", "")), "status"), "0");
    EXPECT_EQ(tag(second.ask("game_check_in.php", g + el("myid", 1) + el("turn_id", 0) + el("parity", "")), "status"), "0");

    // The rematch under the same code is one game, whichever process each player asks.
    std::string rematch = tag(second.ask("join_game.php", el("version", 1) + el("game_code", code) + el("player_name", "Guest") +
                                                             el("avatar_id", 7) + el("device_code", "GUESTSHR")),
                              "game_id");
    EXPECT_NE(rematch, tag(g, "game_id"));
    // The host asks second and must be given the id the guest already received, not a further new
    // game.
    EXPECT_EQ(tag(first.ask("join_game.php", el("version", 1) + el("game_code", code) + el("player_name", "Host") +
                                                 el("avatar_id", 3) + el("device_code", "HOSTSHRD")),
                  "game_id"),
              rematch);
}

}  // namespace
