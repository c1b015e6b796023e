// The platform's curl client against the server on loopback.
#include <gtest/gtest.h>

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
