// The real binary, killed with SIGKILL right after its replies, loses nothing it acknowledged.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "tests/server/server_harness.h"

using valcor::Common;
using namespace valcor::test;

namespace {

int free_port() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

class ServerProcess {
public:
    ServerProcess(std::string db, int port) : db_(std::move(db)), port_(port) {}
    ~ServerProcess() { kill(); }

    void start() {
        pid_ = ::fork();
        if (pid_ == 0) {
            ::setenv("VALCOR_CHECK_PREFIX", test_prefix, 1);
            std::string listen = "127.0.0.1:" + std::to_string(port_);
            ::execl(VALCOR_SERVER_BINARY, VALCOR_SERVER_BINARY, "--listen", listen.c_str(), "--db", db_.c_str(),
                    "--log", "none", "--threads", "2", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // Wait for the port to answer; a readiness wait, not a measurement.
        for (int attempt = 0; attempt < 200; ++attempt) {
            if (valcor::http_get_blocking(base() + "/Valcor/UserPics/1.jpg").status == 404) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        FAIL() << "server did not start";
    }
    void kill() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::string ask(const std::string& endpoint, const std::string& text) {
        return valcor::http_get_blocking(Common::request_url(base(), endpoint, text, test_prefix)).body;
    }

private:
    std::string db_;
    int port_;
    pid_t pid_ = -1;
};

std::string tag(const std::string& reply, const std::string& name) { return Common::get_xml_data(reply, name); }

class Restart : public ::testing::TestWithParam<std::string> {};

TEST_P(Restart, SigkillLosesNoAcknowledgedChange) {
    if (!TestDatabase::available(GetParam())) GTEST_SKIP() << "VALCOR_TEST_PG_URL is not set";
    TestDatabase database(GetParam());
    ServerProcess server(database.db(), free_port());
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

}  // namespace
