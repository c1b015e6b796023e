// The real binary against connections that hold it up: more sockets than it has descriptors, heads
// sent a line at a time, bodies where none belongs and uploads that never finish. Each time the
// server lets the attacker go and keeps answering everyone else.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/server/raw_connection.h"
#include "tests/server/server_process.h"

using namespace valcor::test;

namespace {

using Clock = std::chrono::steady_clock;

std::string plain_get(const std::string& path) { return "GET " + path + " HTTP/1.1\r\nHost: t\r\n\r\n"; }
const std::string probe = plain_get("/Valcor/UserPics/1.jpg");  // a complete request, answered 404

int status_of(const std::string& reply) { return reply.size() > 12 ? std::atoi(reply.c_str() + 9) : 0; }

// CPU time the process has used, in clock ticks.
long cpu_ticks(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::stol(field);
        if (i == 15) stime = std::stol(field);
    }
    return utime + stime;
}

class ConnectionLimits : public ::testing::Test {
protected:
    void start(std::vector<std::string> options, rlim_t descriptors = 0) {
        server = std::make_unique<ServerProcess>(database.db(), std::move(options), descriptors);
        server->start();
    }
    TestDatabase database{"sqlite"};
    std::unique_ptr<ServerProcess> server;
};

TEST_F(ConnectionLimits, MoreSocketsThanDescriptorsNeitherSpinNorShutOthersOut) {
    start({"--request-head-ms", "400", "--near-cap-keep-alive-ms", "400", "--max-connections-per-address", "100000"},
          128);
    std::vector<std::unique_ptr<RawConnection>> idle;
    for (int i = 0; i < 300; ++i) idle.push_back(std::make_unique<RawConnection>(server->port()));
    long before = cpu_ticks(server->pid());
    Clock::time_point started = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    double ticks_per_second = static_cast<double>(::sysconf(_SC_CLK_TCK));
    double cpu_seconds = static_cast<double>(cpu_ticks(server->pid()) - before) / ticks_per_second;
    double wall_seconds = std::chrono::duration<double>(Clock::now() - started).count();
    // A loop that spins on a full descriptor table burns every thread; letting go takes next to nothing.
    EXPECT_LT(cpu_seconds, wall_seconds * 0.5);
    // The idle sockets are still open on this side, yet a newcomer is answered.
    RawConnection newcomer(server->port());
    ASSERT_TRUE(newcomer.send(probe));
    EXPECT_EQ(status_of(newcomer.receive(std::chrono::seconds(5))), 404);
    // The idle ones were let go by the server.
    EXPECT_TRUE(idle.front()->closed_by_server(std::chrono::milliseconds(100)));
}

TEST_F(ConnectionLimits, AHeadSentALineAtATimeIsDropped) {
    start({"--request-head-ms", "500"});
    RawConnection slow(server->port());
    ASSERT_TRUE(slow.send("GET /Valcor/UserPics/1.jpg HTTP/1.1\r\n"));
    bool dropped = false;
    for (int line = 0; line < 20 && !dropped; ++line) {
        dropped = !slow.send("X-Line-" + std::to_string(line) + ": 1\r\n") || slow.closed_by_server(std::chrono::milliseconds(150));
    }
    EXPECT_TRUE(dropped) << "20 header lines over 3 s were taken";
    // A whole head sent at once on a fresh connection is answered as ever.
    RawConnection quick(server->port());
    ASSERT_TRUE(quick.send(probe));
    EXPECT_EQ(status_of(quick.receive(std::chrono::seconds(5))), 404);
}

TEST_F(ConnectionLimits, OnlyTheUploadTakesABodyAndUploadsShareOneBudget) {
    start({"--upload-memory-mb", "4", "--upload-body-s", "1"});
    // Any other endpoint is refused before its body is read.
    for (const char* method : {"GET", "POST"}) {
        RawConnection body(server->port());
        ASSERT_TRUE(body.send(std::string(method) +
                              " /Valcor/get_game.php?p=x&k=y HTTP/1.1\r\nHost: t\r\nContent-Length: 2000000\r\n\r\nabc"));
        EXPECT_EQ(status_of(body.receive(std::chrono::seconds(2))), 413) << method;
    }
    const std::string upload_head = "POST /Valcor/image_upload.php HTTP/1.1\r\nHost: t\r\n"
                                    "Content-Type: multipart/form-data; boundary=b\r\nContent-Length: 2000000\r\n\r\n--b\r\n";
    RawConnection first(server->port()), second(server->port()), third(server->port());
    ASSERT_TRUE(first.send(upload_head));
    ASSERT_TRUE(second.send(upload_head));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // Two half-sent bodies of 2 MB fill the 4 MB budget: the third is refused at once.
    ASSERT_TRUE(third.send(upload_head));
    EXPECT_EQ(status_of(third.receive(std::chrono::seconds(2))), 503);
    // The half-sent ones run out of time and free the budget.
    EXPECT_TRUE(first.closed_by_server(std::chrono::seconds(3)));
    EXPECT_TRUE(second.closed_by_server(std::chrono::seconds(3)));
    RawConnection later(server->port());
    ASSERT_TRUE(later.send("POST /Valcor/image_upload.php HTTP/1.1\r\nHost: t\r\n"
                           "Content-Type: multipart/form-data; boundary=b\r\nContent-Length: 6\r\n\r\n--b--\n"));
    EXPECT_EQ(status_of(later.receive(std::chrono::seconds(2))), 400);  // taken and read: a form without parts
}

// Half-sent uploads from one machine hold only a few of the budget's places: another machine's
// upload is still read.
TEST_F(ConnectionLimits, OneAddressHoldsOnlyAFewUploadsInFlight) {
    start({});
    const std::string upload_head = "POST /Valcor/image_upload.php HTTP/1.1\r\nHost: t\r\n"
                                    "Content-Type: multipart/form-data; boundary=b\r\nContent-Length: 2000000\r\n\r\n--b\r\n";
    std::vector<std::unique_ptr<RawConnection>> held;
    for (int i = 0; i < 4; ++i) {  // the default
        held.push_back(std::make_unique<RawConnection>(server->port()));
        ASSERT_TRUE(held.back()->send(upload_head));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    RawConnection fifth(server->port());
    ASSERT_TRUE(fifth.send(upload_head));
    EXPECT_EQ(status_of(fifth.receive(std::chrono::seconds(2))), 503);
    RawConnection other(server->port(), "127.0.0.2");
    ASSERT_TRUE(other.send("POST /Valcor/image_upload.php HTTP/1.1\r\nHost: t\r\n"
                           "Content-Type: multipart/form-data; boundary=b\r\nContent-Length: 6\r\n\r\n--b--\n"));
    EXPECT_EQ(status_of(other.receive(std::chrono::seconds(2))), 400);  // taken and read: a form without parts
    // Once one of the address's uploads is over, it may send another.
    held.front().reset();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    RawConnection again(server->port());
    ASSERT_TRUE(again.send("POST /Valcor/image_upload.php HTTP/1.1\r\nHost: t\r\n"
                           "Content-Type: multipart/form-data; boundary=b\r\nContent-Length: 6\r\n\r\n--b--\n"));
    EXPECT_EQ(status_of(again.receive(std::chrono::seconds(2))), 400);
}

// Sockets that send nothing fill the cap (here the descriptor limit) long before they time out: a
// newcomer, from their address or another, is answered at once, as the oldest idle ones make room.
TEST_F(ConnectionLimits, IdleSocketsAtTheCapMakeRoomForNewcomers) {
    start({"--threads", "8"}, 256);
    std::vector<std::unique_ptr<RawConnection>> idle;
    for (int i = 0; i < 300; ++i) idle.push_back(std::make_unique<RawConnection>(server->port()));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    for (const char* from : {"127.0.0.1", "127.0.0.2"}) {
        RawConnection newcomer(server->port(), from);
        ASSERT_TRUE(newcomer.send(probe));
        EXPECT_EQ(status_of(newcomer.receive(std::chrono::seconds(2))), 404) << from;
    }
    // The first ones were let go for them, well before their deadline; the cap's worth are still held.
    EXPECT_TRUE(idle.front()->closed_by_server(std::chrono::milliseconds(100)));
    int still_open = 0;
    for (auto& connection : idle) still_open += !connection->closed_by_server(std::chrono::milliseconds(1));
    EXPECT_GT(still_open, 60);
    // Descriptors are left for the server's own files (a journal's next file, the database's).
    size_t descriptors = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(server->pid()) + "/fd"))
        ++descriptors;
    EXPECT_LE(descriptors, 256u - 32u);
}

// Once three quarters of the cap are open, connections idle for the short keep-alive go, however
// long they were promised when they went idle, until the server is back below that mark.
TEST_F(ConnectionLimits, NearTheCapEveryIdleConnectionGetsTheShortKeepAlive) {
    start({"--max-connections", "40", "--near-cap-keep-alive-ms", "500"});
    std::vector<std::unique_ptr<RawConnection>> kept;
    const auto keep = [&](int count) {
        for (int i = 0; i < count; ++i) {
            kept.push_back(std::make_unique<RawConnection>(server->port()));
            ASSERT_TRUE(kept.back()->send(probe));
            ASSERT_EQ(status_of(kept.back()->receive(std::chrono::seconds(2))), 404);
        }
    };
    keep(28);  // below the mark of 30: promised the long keep-alive
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    keep(8);
    // Over the mark, the oldest idle ones go at once.
    EXPECT_TRUE(kept.front()->closed_by_server(std::chrono::milliseconds(400)));
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    size_t open = 0;
    for (auto& connection : kept) open += !connection->closed_by_server(std::chrono::milliseconds(1));
    EXPECT_LE(open, 30u);
    EXPECT_GE(open, 18u);  // below the mark, the long keep-alive holds again
}

TEST_F(ConnectionLimits, OneAddressCannotTakeEveryConnection) {
    start({"--max-connections-per-address", "5"});
    std::vector<std::unique_ptr<RawConnection>> held;
    for (int i = 0; i < 5; ++i) {
        held.push_back(std::make_unique<RawConnection>(server->port()));
        ASSERT_TRUE(held.back()->send(probe));
        ASSERT_EQ(status_of(held.back()->receive(std::chrono::seconds(2))), 404);
    }
    // A sixth from the address is served in place of an idle one of the five, never beside it.
    RawConnection sixth(server->port());
    ASSERT_TRUE(sixth.send(probe));
    EXPECT_EQ(status_of(sixth.receive(std::chrono::seconds(2))), 404);
    std::vector<RawConnection*> open = {&sixth};
    for (auto& connection : held)
        if (!connection->closed_by_server(std::chrono::milliseconds(100))) open.push_back(connection.get());
    ASSERT_EQ(open.size(), 5u);
    // While all five are in the middle of a request, there is no room for a seventh.
    for (RawConnection* connection : open) ASSERT_TRUE(connection->send("GET /Valcor/UserPics/1.jpg HTTP/1.1\r\n"));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    RawConnection seventh(server->port());
    seventh.send(probe);
    EXPECT_TRUE(seventh.closed_by_server(std::chrono::seconds(2)));
    // Another machine is served.
    RawConnection other(server->port(), "127.0.0.2");
    ASSERT_TRUE(other.send(probe));
    EXPECT_EQ(status_of(other.receive(std::chrono::seconds(2))), 404);
    // Heads still arriving after a second are slower than any phone's: one of them makes room.
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    RawConnection eighth(server->port());
    ASSERT_TRUE(eighth.send(probe));
    EXPECT_EQ(status_of(eighth.receive(std::chrono::seconds(2))), 404);
    int finished = 0;
    for (RawConnection* connection : open)
        finished += connection->send("Host: t\r\n\r\n") && status_of(connection->receive(std::chrono::seconds(2))) == 404;
    EXPECT_EQ(finished, 4);
}

}  // namespace
