// Several requests on one kept-alive connection of the real binary: sent together, split anywhere,
// after an upload's body or malformed, each is answered in order or the connection is let go.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/server/raw_connection.h"
#include "tests/server/server_process.h"

using namespace valcor::test;

namespace {

std::string plain_get(const std::string& path) { return "GET " + path + " HTTP/1.1\r\nHost: t\r\n\r\n"; }

int status_of(const std::string& reply) { return reply.size() > 12 ? std::atoi(reply.c_str() + 9) : 0; }

class KeepAliveConnection : public ::testing::Test {
protected:
    void SetUp() override { server.start(); }
    // The statuses of the next `count` replies on the connection, which may come in one piece.
    static std::vector<int> statuses(RawConnection& connection, size_t count) {
        std::string bytes;
        std::vector<int> got;
        for (int reads = 0; got.size() < count && reads < 10; ++reads) {
            bytes += connection.receive(std::chrono::milliseconds(500));
            for (size_t head; got.size() < count && (head = bytes.find("\r\n\r\n")) != std::string::npos;) {
                size_t length_at = bytes.find("Content-Length: ");
                size_t length = length_at < head ? std::stoul(bytes.substr(length_at + 16)) : 0;
                if (bytes.size() < head + 4 + length) break;
                got.push_back(status_of(bytes));
                bytes.erase(0, head + 4 + length);
            }
        }
        return got;
    }
    TestDatabase database{"sqlite"};
    ServerProcess server{database.db()};
};

TEST_F(KeepAliveConnection, RequestsSentTogetherOrSplitAreAnsweredInOrder) {
    const std::string missing_picture = plain_get("/Valcor/UserPics/1.jpg");   // 404
    const std::string unsigned_request = plain_get("/Valcor/get_game.php?p=x");  // 400
    const std::string all = missing_picture + unsigned_request + missing_picture;
    // Every split of the three, the second part sent a moment after the first.
    for (size_t split : {size_t(0), size_t(5), missing_picture.size() - 2, missing_picture.size(),
                         missing_picture.size() + 10, all.size() - 1}) {
        RawConnection connection(server.port());
        ASSERT_TRUE(connection.send(all.substr(0, split)));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_TRUE(connection.send(all.substr(split)));
        EXPECT_EQ(statuses(connection, 3), (std::vector<int>{404, 400, 404})) << split;
    }
}

TEST_F(KeepAliveConnection, EveryRequestIsReadWhetherItFillsTheReadOrComesLater) {
    const std::string missing_picture = plain_get("/Valcor/UserPics/1.jpg");
    // A head longer than the connection's first read can take, all in the socket at once: the rest
    // must be read at once, as no more data will come to announce it.
    const std::string long_head = "GET /Valcor/UserPics/1.jpg HTTP/1.1\r\nX-Filler: " + std::string(6000, 'a') + "\r\n\r\n";
    const std::pair<std::string, size_t> cases[] = {
        {long_head, 1}, {long_head + missing_picture, 2}, {missing_picture + long_head, 2}};
    for (const auto& [sent, replies] : cases) {
        RawConnection connection(server.port());
        ASSERT_TRUE(connection.send(sent));
        EXPECT_EQ(statuses(connection, replies), std::vector<int>(replies, 404)) << sent.size();
    }
    // Requests that each come a while after the last reply, once the server waits on an empty socket.
    RawConnection connection(server.port());
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(connection.send(missing_picture));
        EXPECT_EQ(statuses(connection, 1), std::vector<int>{404}) << round;
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
}

TEST_F(KeepAliveConnection, TheRequestAfterAnUploadIsAnsweredToo) {
    RawConnection connection(server.port());
    ASSERT_TRUE(connection.send("POST /Valcor/image_upload.php HTTP/1.1\r\nHost: t\r\n"
                                "Content-Type: multipart/form-data; boundary=b\r\nContent-Length: 6\r\n\r\n--b--\n" +
                                plain_get("/Valcor/UserPics/1.jpg")));
    EXPECT_EQ(statuses(connection, 2), (std::vector<int>{400, 404}));  // a form without parts, then the picture
}

TEST_F(KeepAliveConnection, AMalformedOrOversizedHeadEndsTheConnection) {
    RawConnection smuggler(server.port());
    ASSERT_TRUE(smuggler.send("GET /Valcor/UserPics/1.jpg HTTP/1.1\r\nContent-Length: 0\r\nContent-Length: 9\r\n\r\n"));
    EXPECT_TRUE(smuggler.closed_by_server(std::chrono::seconds(2)));

    RawConnection huge(server.port());
    ASSERT_TRUE(huge.send("GET /Valcor/UserPics/1.jpg HTTP/1.1\r\nX-Filler: " + std::string(17 * 1024, 'a') + "\r\n\r\n"));
    EXPECT_EQ(status_of(huge.receive(std::chrono::seconds(2))), 431);
    EXPECT_TRUE(huge.closed_by_server(std::chrono::seconds(2)));

    RawConnection old_client(server.port());  // HTTP/1.0 without keep-alive: one reply, then closed
    ASSERT_TRUE(old_client.send("GET /Valcor/UserPics/1.jpg HTTP/1.0\r\n\r\n"));
    EXPECT_EQ(status_of(old_client.receive(std::chrono::seconds(2))), 404);
    EXPECT_TRUE(old_client.closed_by_server(std::chrono::seconds(2)));
}

}  // namespace
