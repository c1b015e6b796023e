// Request heads read in place: what the server acts on, and the doubtful heads it refuses to guess at.
#include "server/request_head.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using valcor::server::read_request_head;
using valcor::server::RequestHead;
using valcor::server::request_head_size;

namespace {

std::string with_head(const std::string& lines) { return lines + "\r\n"; }

TEST(RequestHead, ReadsWhatTheServerActsOn) {
    RequestHead head;
    const std::string text = with_head(
        "POST /Valcor/image_upload.php?x=1 HTTP/1.1\r\n"
        "Host: t\r\n"
        "content-TYPE:   multipart/form-data; boundary=b \r\n"
        "Content-Type: text/plain\r\n"
        "Content-Length: 123\r\n"
        "Accept-Encoding: gzip, br\r\n"
        "If-None-Match: \"abc\"\r\n");
    ASSERT_TRUE(read_request_head(text, head));
    EXPECT_EQ(head.method, "POST");
    EXPECT_EQ(head.target, "/Valcor/image_upload.php?x=1");
    EXPECT_EQ(head.content_type, "multipart/form-data; boundary=b");  // the first, without its spaces
    EXPECT_EQ(head.content_length, 123u);
    EXPECT_FALSE(head.chunked);
    EXPECT_EQ(head.accept_encoding, "gzip, br");
    EXPECT_EQ(head.if_none_match, "\"abc\"");
    EXPECT_TRUE(head.keep_alive);
    EXPECT_EQ(head.size, text.size());
}

TEST(RequestHead, KeepAliveFollowsTheVersionAndConnection) {
    const struct {
        const char* version;
        const char* connection;  // a Connection header's value, or nullptr for none
        bool keep_alive;
    } cases[] = {
        {"HTTP/1.1", nullptr, true},           {"HTTP/1.1", "close", false},
        {"HTTP/1.1", "Upgrade, CLOSE", false}, {"HTTP/1.1", "keep-alive", true},
        {"HTTP/1.0", nullptr, false},          {"HTTP/1.0", "Keep-Alive", true},
        {"HTTP/1.0", "keep-alive, close", false},
    };
    for (const auto& c : cases) {
        std::string text = std::string("GET / ") + c.version + "\r\n";
        if (c.connection) text += std::string("Connection: ") + c.connection + "\r\n";
        RequestHead head;
        ASSERT_TRUE(read_request_head(with_head(text), head)) << text;
        EXPECT_EQ(head.keep_alive, c.keep_alive) << text;
    }
}

TEST(RequestHead, ABodyOfUnknownLengthIsMarked) {
    RequestHead head;
    ASSERT_TRUE(read_request_head(with_head("POST /x HTTP/1.1\r\nTransfer-Encoding: chunked\r\n"), head));
    EXPECT_TRUE(head.chunked);
    EXPECT_EQ(head.content_length, 0u);
}

// Heads that readers could take differently, or that are not HTTP/1.x at all.
TEST(RequestHead, DoubtfulHeadsAreMalformed) {
    const char* cases[] = {
        "GET / HTTP/1.1\r\nContent-Length: 5\r\nContent-Length: 5\r\n",   // two lengths
        "POST / HTTP/1.1\r\nContent-Length: 5\r\nTransfer-Encoding: chunked\r\n",  // length and encoding
        "GET / HTTP/1.1\r\nContent-Length: -1\r\n",
        "GET / HTTP/1.1\r\nContent-Length: 1e3\r\n",
        "GET / HTTP/1.1\r\nContent-Length: 99999999999999999999\r\n",
        "GET / HTTP/1.1\r\nHost: a\nX-Smuggled: 1\r\n",  // a bare LF inside a line
        "GET / HTTP/1.1\r\nHost: a\rb\r\n",              // a bare CR
        "GET / HTTP/1.1\r\nHost: t\r\n folded: on\r\n",  // a folded line
        "GET / HTTP/1.1\r\nNo colon here\r\n",
        "GET / HTTP/1.1\r\n: empty name\r\n",
        "GET / HTTP/1.1\r\nBad Name: x\r\n",
        "GET / HTTP/1.1\r\nX: a\x01z\r\n",  // a control in a value
        "GET /a b HTTP/1.1\r\n",           // a space in the target
        "GET  / HTTP/1.1\r\n",
        "G(T / HTTP/1.1\r\n",
        "GET / HTTP/2.0\r\n",
        "GET / HTTP/1.1 \r\n",
        "GET /\r\n",
        "\r\n",
    };
    for (const char* lines : cases) {
        RequestHead head;
        EXPECT_FALSE(read_request_head(with_head(lines), head)) << lines;
    }
}

// The end is found however the head arrives, and a head still arriving is not read.
TEST(RequestHead, TheEndIsFoundAcrossPieces) {
    const std::string text = "GET / HTTP/1.1\r\nHost: t\r\n\r\nGET /next";
    const size_t whole = text.find("GET /next");
    for (size_t arrived = 0; arrived <= text.size(); ++arrived) {
        // The search resumes where an earlier piece, which did not find the end, left off, even
        // in the middle of the blank line.
        for (size_t searched = 0; searched <= std::min(arrived, whole - 1); ++searched) {
            size_t size = request_head_size(std::string_view(text).substr(0, arrived), searched);
            if (arrived < whole) EXPECT_EQ(size, std::string_view::npos) << arrived << " " << searched;
            else EXPECT_EQ(size, whole) << arrived << " " << searched;
        }
    }
}

}  // namespace
