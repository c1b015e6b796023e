// The platform's curl client against the server on loopback.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "tests/server/server_harness.h"

using valcor::Common;
using valcor::CurlHttpClient;
using namespace valcor::test;

TEST(HttpClient, PlainHttpOnlyToLoopback) {
    const std::pair<const char*, bool> cases[] = {
        {"http://127.0.0.1:8470/Valcor/x", true},   {"http://127.9.8.7/x", true},
        {"http://localhost:1/x", true},             {"http://[::1]:80/x", true},
        {"https://games.example.org/Valcor/x", true}, {"http://games.example.org/x", false},
        {"http://10.0.0.1/x", false},               {"http://128.0.0.1/x", false},
        {"http://127.0.0.1.example.org/x", false},  {"http://127.0.0.1@evil.example/x", false},
        {"ftp://127.0.0.1/x", false},               {"127.0.0.1/x", false},
    };
    for (const auto& [url, allowed] : cases) EXPECT_EQ(CurlHttpClient::address_allowed(url, nullptr), allowed) << url;
    CurlHttpClient client;
    valcor::HttpCallPtr call = client.get("http://games.example.org/Valcor/get_game.php");
    EXPECT_TRUE(call->done);  // refused without touching the network
    EXPECT_FALSE(call->response.ok);
    EXPECT_NE(call->response.error.find("https"), std::string::npos);
}

TEST(HttpClient, QueryGoesOutUnescapedAndErrorStatusIsAFailure) {
    TestDatabase database("sqlite");
    ServerHarness server(database.db());
    // Bytes chosen so that the Base64 body holds both "+" and "/".
    std::string text = el("game_id", "\xfb\xff\xbf");
    ASSERT_NE(Common::base64encode(text).find('+'), std::string::npos);
    ASSERT_NE(Common::base64encode(text).find('/'), std::string::npos);
    valcor::HttpResponse response = server.call("get_game.php", text);
    // The check value matched (not 403), so the body arrived exactly as built; the id is then refused.
    EXPECT_EQ(response.status, 400);
    EXPECT_FALSE(response.ok);
    EXPECT_TRUE(server.call("get_game.php", el("game_id", 5)).ok);

    CurlHttpClient client;
    valcor::HttpCallPtr call = client.get(server.base() + "/Valcor/get_game.php?p=AAAA&k=0");
    EXPECT_FALSE(call->done);  // poll() does the work; nothing happens inside get()
    ASSERT_TRUE(client.wait(call));
    EXPECT_EQ(call->response.status, 403);
    EXPECT_FALSE(call->response.ok);
}

namespace {

bool libcurl_mapped() {
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.find("libcurl") != std::string::npos) return true;
    return false;
}

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "%s\n", what.c_str());
    std::exit(1);
}

// In a fresh process, where nothing else holds libcurl: a client idle for its idle time lets go
// of it, and the next request loads it again and gets the same reply.
[[noreturn]] void request_idle_and_request_again() {
    TestDatabase database("sqlite");
    ServerHarness server(database.db());
    valcor::VirtualClock clock;
    CurlHttpClient client(valcor::curl_options_on(clock));
    const std::string url = Common::request_url(server.base(), "get_game.php", el("game_id", 5), test_prefix);
    if (libcurl_mapped()) fail("libcurl was loaded before any request");
    const auto fetch = [&] {
        valcor::HttpCallPtr call = client.get(url);
        if (!client.wait(call) || !call->response.ok) fail("the request failed: " + call->response.error);
        return call->response.body;
    };
    const std::string first = fetch();
    const struct {
        double seconds;  // after the request ended
        bool loaded;
    } polls[] = {{0, true}, {29.5, true}, {30, false}, {90, false}};
    for (const auto& poll : polls) {
        clock.set(poll.seconds);
        client.poll();
        if (libcurl_mapped() != poll.loaded)
            fail("after " + std::to_string(poll.seconds) + " s idle libcurl is " + (poll.loaded ? "gone" : "still loaded"));
    }
    if (fetch() != first) fail("the reply after loading libcurl again differs");
    if (!libcurl_mapped()) fail("the second request did not load libcurl");
    // A request in flight keeps it, however long it takes.
    valcor::HttpCallPtr slow = client.get(url);
    clock.set(500);
    client.poll();
    if (!libcurl_mapped()) fail("libcurl was let go with a request in flight");
    if (!client.wait(slow) || slow->response.body != first) fail("the request in flight did not end well");
    std::fflush(nullptr);
    ::_exit(0);
}

TEST(HttpClient, LetsGoOfLibcurlWhenIdleAndLoadsItAgainForTheNextRequest) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(request_idle_and_request_again(), testing::ExitedWithCode(0), "");
}

}  // namespace
