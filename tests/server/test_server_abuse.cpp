// Attacks on the lobby and the pictures, each against the real server on loopback: guessing game
// codes, a rematch taken by a third device, crafted pictures that are slow or huge to decode, pictures
// listed by counting, and limits that must hold for every process on one database.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <set>
#include <thread>

#include "server/picture_decoder.h"
#include "tests/server/protocol_game.h"
#include "tests/server/raw_connection.h"
#include "tests/server/server_harness.h"

using valcor::Common;
using namespace valcor::test;

namespace {

std::string tag(const std::string& reply, const std::string& name) { return Common::get_xml_data(reply, name); }
int num(const std::string& reply, const std::string& name) { return Common::get_xml_int(reply, name); }

std::string new_game_text(const std::string& device, int avatar = 4) {
    return el("version", 2) + el("player_name", "Host") + el("avatar_id", avatar) + el("device_code", device) +
           el("pickup_on", 1) + el("sevens_on", 0);
}
std::string join_text(const std::string& code, const std::string& device) {
    return el("version", 1) + el("game_code", code) + el("player_name", device.substr(0, 5)) + el("avatar_id", 7) +
           el("device_code", device);
}
// The path and query of a request, for a raw connection.
std::string target(const std::string& endpoint, const std::string& text) {
    return Common::request_url("", endpoint, text, test_prefix);
}

// The picture upload form as the profile sends it, as one raw HTTP request.
std::string upload_request(const std::string& jpeg) {
    std::string body = "--b\r\nContent-Disposition: form-data; name=\"device_id\"\r\n\r\nABCDEF123456\r\n"
                       "--b\r\nContent-Disposition: form-data; name=\"UserPic\"; filename=\"avatar.jpg\"\r\n"
                       "Content-Type: image/jpg\r\n\r\n" + jpeg + "\r\n--b--\r\n";
    return "POST /Valcor/image_upload.php HTTP/1.1\r\nHost: t\r\nContent-Type: multipart/form-data; boundary=b\r\n"
           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}
std::pair<int, std::string> send_upload(int port, const std::string& jpeg) {
    RawConnection connection(port);
    if (!connection.send(upload_request(jpeg))) return {0, ""};
    std::string reply = connection.receive(std::chrono::seconds(30));
    size_t body = reply.find("\r\n\r\n");
    return {reply.size() > 12 ? std::atoi(reply.c_str() + 9) : 0, body == std::string::npos ? "" : reply.substr(body + 4)};
}

class Abuse : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        if (!TestDatabase::available(GetParam())) GTEST_SKIP() << "VALCOR_TEST_PG_URL is not set";
        database = std::make_unique<TestDatabase>(GetParam());
        server = std::make_unique<ServerHarness>(database->db());
    }
    // A game the host has opened and the guest joined and played to its end.
    void finished_game() {
        std::string reply = server->ask("new_game.php", new_game_text("HOST0001"));
        code = tag(reply, "game_code");
        game = num(reply, "game_id");
        ASSERT_EQ(num(server->ask("join_game.php", join_text(code, "GUEST001")), "player_id"), 1);
        play_to_the_end(game);
    }
    // Starts a game both seats have joined, and plays it to its end.
    void play_to_the_end(int id) {
        ASSERT_EQ(tag(server->ask("start_game.php", el("game_id", id)), "error"), "0");
        ProtocolGame play(*server, id, static_cast<std::uint64_t>(id));
        ASSERT_TRUE(play.start());
        while (play.play_turn() && play.turns < 1500) {}
        ASSERT_GE(play.winner(), 0);
    }
    std::unique_ptr<TestDatabase> database;
    std::unique_ptr<ServerHarness> server;
    std::string code;
    int game = 0;
};

// Five wrong codes from one address, then three a minute: no code is found by guessing.
TEST_P(Abuse, GuessingCodesIsHeldToAFewTriesAMinute) {
    std::string reply = server->ask("new_game.php", new_game_text("HOST0001"));
    code = tag(reply, "game_code");
    int host_game = num(reply, "game_id");
    auto guesses = [&](int count) {
        int answered = 0;
        for (int i = 0; i < count; ++i) {
            std::string guess = "GUES" + std::string(1, static_cast<char>('A' + i % 26));
            if (guess == code) guess = "GUESZ";
            auto [status, body] = get_from(server->port(), "127.0.0.9", target("join_game.php", join_text(guess, "GUESSER1")));
            if (status == 200) {
                EXPECT_EQ(num(body, "error"), 2);
                ++answered;
            } else {
                EXPECT_EQ(status, 429);
            }
        }
        return answered;
    };
    EXPECT_EQ(guesses(20), 5);
    // Even the right code is refused to the guesser now.
    EXPECT_EQ(get_from(server->port(), "127.0.0.9", target("join_game.php", join_text(code, "GUESSER1"))).first, 429);
    // The friend, from his own address, joins, and the host sees who joined.
    auto [status, body] = get_from(server->port(), "127.0.0.2", target("join_game.php", join_text(code, "FRIEND01")));
    ASSERT_EQ(status, 200);
    EXPECT_EQ(num(body, "player_id"), 1) << body;
    EXPECT_NE(tag(server->ask("waiting_check_in.php", el("game_id", host_game) + el("myid", 0)), "players")
                  .find(el("player_name", "FRIEN")), std::string::npos);
    server->clock().advance_ms(60'000);
    EXPECT_EQ(guesses(10), 3);
}

TEST_P(Abuse, ARematchKeepsItsSeatsForTheTwoWhoPlayed) {
    finished_game();
    // A third device that knows the code takes no seat of the rematch, nor makes one.
    EXPECT_EQ(num(server->ask("join_game.php", join_text(code, "STRANGER")), "error"), 9);
    std::string reply = server->ask("join_game.php", join_text(code, "GUEST001"));
    ASSERT_EQ(num(reply, "player_id"), 1) << reply;
    int rematch = num(reply, "game_id");
    EXPECT_NE(rematch, game);
    EXPECT_EQ(num(server->ask("join_game.php", join_text(code, "STRANGER")), "error"), 9);
    reply = server->ask("join_game.php", join_text(code, "HOST0001"));
    EXPECT_EQ(num(reply, "player_id"), 0);
    EXPECT_EQ(num(reply, "game_id"), rematch);

    // A rematch the host starts with a new game keeps seat 1 for the guest, who is not back yet.
    play_to_the_end(rematch);
    reply = server->ask("new_game.php", new_game_text("HOST0001"));
    ASSERT_EQ(tag(reply, "game_code"), code);
    EXPECT_EQ(num(server->ask("join_game.php", join_text(code, "STRANGER")), "error"), 9);
    reply = server->ask("join_game.php", join_text(code, "GUEST001"));
    EXPECT_EQ(num(reply, "player_id"), 1) << reply;
    int second = num(reply, "game_id");

    // Long after the game, the code is free for a newcomer.
    reply = server->ask("join_game.php", join_text(code, "HOST0001"));
    EXPECT_EQ(num(reply, "game_id"), second);
    play_to_the_end(second);
    server->clock().advance_ms(601'000);
    reply = server->ask("join_game.php", join_text(code, "STRANGER"));
    EXPECT_EQ(num(reply, "player_id"), 1) << reply;
}

TEST_P(Abuse, PicturesHaveUnguessableNumbersAndGoWhenUnused) {
    std::vector<int> numbers;
    for (int i = 0; i < 3; ++i) {
        valcor::HttpResponse reply = server->upload({{"device_id", "ABCDEF123456", "", ""},
                                                     {"UserPic", make_jpeg(320, 320), "avatar.jpg", "image/jpg"}});
        ASSERT_TRUE(reply.ok) << reply.body;
        numbers.push_back(num(reply.body, "avatar_id"));
        EXPECT_GE(numbers.back(), 99);
    }
    // Not a run that can be counted through.
    std::set<int> distinct(numbers.begin(), numbers.end());
    EXPECT_EQ(distinct.size(), 3u);
    for (int a : numbers)
        for (int b : numbers) EXPECT_NE(a + 1, b);

    auto picture_status = [&](int number) {
        return server->get_url(server->base() + "/Valcor/UserPics/" + std::to_string(number) + ".jpg").status;
    };
    const int64_t day = 24LL * 3600 * 1000;
    server->clock().advance_ms(40 * day);
    // A player shows the first picture in a new game: it stays; the others were used by no one.
    ASSERT_EQ(num(server->ask("new_game.php", new_game_text("HOST0001", numbers[0])), "error"), 0);
    server->clock().advance_ms(21 * day);
    server->service().sweep();
    server->service().drain();
    EXPECT_EQ(picture_status(numbers[0]), 200);
    EXPECT_EQ(picture_status(numbers[1]), 404);
    EXPECT_EQ(picture_status(numbers[2]), 404);
    server->restart();
    EXPECT_EQ(picture_status(numbers[0]), 200);
    EXPECT_EQ(picture_status(numbers[1]), 404);
}

TEST_P(Abuse, PictureNumbersMadeUpByClientsAreForgottenOnceTheyThrottleNothing) {
    // Within the new-game limit of one address.
    for (int i = 0; i < 10; ++i) {
        const std::string device = "DEVICE" + std::to_string(100000 + i);
        ASSERT_EQ(num(server->ask("new_game.php", new_game_text(device, 5000 + i)), "error"), 0);
    }
    EXPECT_EQ(server->service().pictures_remembered(), 10u);
    server->clock().advance_ms(59 * 60 * 1000);
    server->service().sweep();
    EXPECT_EQ(server->service().pictures_remembered(), 10u);
    server->clock().advance_ms(60 * 1000);
    server->service().sweep();
    EXPECT_EQ(server->service().pictures_remembered(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Stores, Abuse, ::testing::Values("sqlite", "postgres"));

// Crafted pictures: refused before decoding when they claim too many pixels or scans, given up when
// they take too long, and never on a network thread.
class CraftedPictures : public ::testing::Test {
protected:
    void start(valcor::server::Settings settings) { server = std::make_unique<ServerHarness>(database.db(), settings); }
    TestDatabase database{"sqlite"};
    std::unique_ptr<ServerHarness> server;
};

TEST_F(CraftedPictures, AreRefusedBeforeOrWhileTheyDecode) {
    valcor::server::Settings settings = ServerHarness::default_settings();
    settings.picture_max_scans = 500;
    settings.picture_decode_ms = 20;
    start(settings);
    const std::pair<std::string, std::string> cases[] = {
        {claim_size(make_jpeg(64, 64), 6320, 6320), "picture too large"},
        {make_jpeg(64, 64, JpegScans::every_bit), "too many scans"},
        {make_jpeg(2048, 2048, JpegScans::every_coefficient), "took too long"},
    };
    for (const auto& [jpeg, why] : cases) {
        auto [status, body] = send_upload(server->port(), jpeg);
        EXPECT_EQ(status, 400) << why;
        EXPECT_NE(body.find(why), std::string::npos) << body;
    }
}

TEST_F(CraftedPictures, SlowDecodingHoldsUpNoOtherRequestAndTheQueueIsBounded) {
    valcor::server::Settings settings = ServerHarness::default_settings();
    settings.threads = 1;  // one network thread: a decoding on it would hold up everything
    settings.picture_queue = 1;
    settings.picture_queue_per_address = 1;
    settings.picture_max_scans = 100'000;
    settings.picture_decode_ms = 60'000;
    settings.uploads_per_min = 1000;
    start(settings);
    const std::string slow = make_jpeg(2048, 2048, JpegScans::every_bit);  // some seconds to decode
    std::atomic<int> order{0};
    int upload_done = 0;
    std::thread upload([&] {
        send_upload(server->port(), slow);
        upload_done = ++order;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    // While it decodes, the lobby answers, and a second upload from the same address is refused at once.
    std::string reply = server->ask("new_game.php", new_game_text("HOST0001"));
    int lobby_done = ++order;
    EXPECT_EQ(num(reply, "error"), 0) << reply;
    auto [status, body] = send_upload(server->port(), slow);
    int refused_done = ++order;
    EXPECT_EQ(status, 503) << body;
    upload.join();
    EXPECT_LT(lobby_done, upload_done);
    EXPECT_LT(refused_done, upload_done);
    // Honest pictures, progressive or not, are taken.
    for (JpegScans scans : {JpegScans::baseline, JpegScans::progressive})
        EXPECT_EQ(send_upload(server->port(), make_jpeg(300, 300, scans)).first, 200);
}

// A decoded picture gives its slot back before its reply goes out, so that a player who has the reply
// may upload again at once; the one slot here (one decoder, no queue, one per address) shows it.
TEST(PictureQueue, TheSlotIsFreeOnceTheReplyIsHandedOn) {
    valcor::server::PictureDecoder decoder({}, 0, 1, 1);
    std::promise<bool> again;
    ASSERT_TRUE(decoder.submit("192.0.2.7", "not a picture", [&](std::optional<std::string>, std::string) {
        again.set_value(decoder.submit("192.0.2.7", "not a picture", [](std::optional<std::string>, std::string) {}));
    }));
    EXPECT_TRUE(again.get_future().get());
    decoder.drain();
}

// Two processes on one PostgreSQL database: the per-address limits and the cap on games hold for
// both together.
TEST(SharedLimits, HoldForEveryProcessOnTheDatabase) {
    if (!TestDatabase::available("postgres")) GTEST_SKIP() << "VALCOR_TEST_PG_URL is not set";
    TestDatabase database("postgres");
    valcor::server::Settings settings = ServerHarness::default_settings();
    settings.max_games = 2;
    ServerHarness first(database.db(), settings), second(database.db(), settings);
    int answered = 0;
    for (int i = 0; i < 10; ++i) {
        ServerHarness& server = i % 2 ? second : first;
        auto [status, body] = get_from(server.port(), "127.0.0.9", target("join_game.php", join_text("NOPE" + std::string(1, char('A' + i)), "GUESSER1")));
        answered += status == 200;
    }
    EXPECT_EQ(answered, 5);  // the burst of one address, not one burst per process

    EXPECT_EQ(num(first.ask("new_game.php", new_game_text("HOSTAAAA")), "error"), 0);
    EXPECT_EQ(num(second.ask("new_game.php", new_game_text("HOSTBBBB")), "error"), 0);
    EXPECT_EQ(num(first.ask("new_game.php", new_game_text("HOSTCCCC")), "error"), 1);
    EXPECT_EQ(num(second.ask("new_game.php", new_game_text("HOSTDDDD")), "error"), 1);
}

}  // namespace
