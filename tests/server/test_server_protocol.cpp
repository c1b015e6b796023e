// Every endpoint over real HTTP on loopback, on each store.
#include <gtest/gtest.h>

#include <set>

#include "tests/server/server_harness.h"

using valcor::Common;
using namespace valcor::test;

namespace {

std::string tag(const std::string& reply, const std::string& name) { return Common::get_xml_data(reply, name); }
int num(const std::string& reply, const std::string& name) { return Common::get_xml_int(reply, name); }

std::string new_game_text(const std::string& name, const std::string& device, int version = 2) {
    return el("version", version) + el("player_name", name) + el("avatar_id", 4) + el("device_code", device) +
           el("pickup_on", 1) + el("sevens_on", 0);
}
std::string join_text(const std::string& code, const std::string& name, const std::string& device, int version = 1) {
    return el("version", version) + el("game_code", code) + el("player_name", name) + el("avatar_id", 120) +
           el("device_code", device);
}

class Protocol : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        if (!TestDatabase::available(GetParam())) GTEST_SKIP() << "VALCOR_TEST_PG_URL is not set";
        database = std::make_unique<TestDatabase>(GetParam());
        server = std::make_unique<ServerHarness>(database->db(), settings());
    }
    virtual valcor::server::Settings settings() { return ServerHarness::default_settings(); }

    // Host and guest in a started game.
    void open_game() {
        std::string reply = server->ask("new_game.php", new_game_text("Host", "HOST0001"));
        ASSERT_EQ(num(reply, "error"), 0) << reply;
        code = tag(reply, "game_code");
        game = num(reply, "game_id");
        ASSERT_EQ(num(server->ask("join_game.php", join_text(code, "Guest", "GUEST001")), "player_id"), 1);
        ASSERT_EQ(tag(server->ask("start_game.php", el("game_id", game)), "error"), "0");
    }
    std::string g() const { return el("game_id", game); }
    std::string check_in(int seat, int turn_id = 0, const std::string& parity = "") {
        return server->ask("game_check_in.php", g() + el("myid", seat) + el("turn_id", turn_id) + el("parity", parity));
    }
    void rearrange(int seat, const std::string& hand, const std::string& fu = "", const std::string& fd = "") {
        server->ask("send_rearrange.php",
                    g() + el("my_id", seat) + el("deck", "") + el("fu", fu) + el("fd", fd) + el("hand", hand));
    }

    std::unique_ptr<TestDatabase> database;
    std::unique_ptr<ServerHarness> server;
    std::string code;
    int game = 0;
};

TEST_P(Protocol, LobbySeatsByDevice) {
    std::string reply = server->ask("new_game.php", new_game_text("Ann", "HOST0001"));
    code = tag(reply, "game_code");
    game = num(reply, "game_id");
    ASSERT_EQ(code.size(), 5u);
    EXPECT_EQ(code.find_first_of("0O1IL"), std::string::npos);
    EXPECT_GT(game, 0);

    reply = server->ask("join_game.php", join_text(code, "Bo", "GUEST001"));
    EXPECT_EQ(num(reply, "error"), 0);
    EXPECT_EQ(num(reply, "player_id"), 1);
    EXPECT_EQ(num(reply, "game_id"), game);
    EXPECT_EQ(tag(reply, "host"), "Ann");
    // The host joining its own code again keeps seat 0; lower case codes are read as typed.
    std::string lower = code;
    for (char& c : lower) c = static_cast<char>(std::tolower(c));
    EXPECT_EQ(num(server->ask("join_game.php", join_text(lower, "Ann", "HOST0001")), "player_id"), 0);
    EXPECT_EQ(num(server->ask("join_game.php", join_text(code, "Cy", "THIRD001")), "error"), 9);

    reply = server->ask("waiting_check_in.php", g() + el("myid", 1));
    EXPECT_EQ(tag(reply, "status"), "0");
    // The host's second join brought its avatar again (120 here).
    EXPECT_EQ(tag(reply, "players"), el("player_id", 0) + el("player_name", "Ann") + el("avatar_id", 120) + "|" +
                                         el("player_id", 1) + el("player_name", "Bo") + el("avatar_id", 120));
    EXPECT_EQ(tag(server->ask("start_game.php", g()), "error"), "0");
    EXPECT_EQ(tag(server->ask("waiting_check_in.php", g() + el("myid", 0)), "status"), "1");
}

TEST_P(Protocol, ErrorCodes) {
    struct Case {
        const char* endpoint;
        std::string text;
        int error;
    };
    const Case cases[] = {
        {"join_game.php", join_text("ZZZZZ", "X", "DEV00001"), 2},
        {"join_game.php", join_text("ABC", "X", "DEV00001"), 2},
        {"join_game.php", join_text("ZZZZZ", "X", "DEV00001", 0), 3},
        {"new_game.php", new_game_text("X", "DEV00001", 1), 3},
        {"new_game.php", el("player_name", "X"), 3},
        {"get_game.php", el("game_id", 12345), 2},
        {"start_game.php", el("game_id", 12345), 1},
        {"get_turn.php", el("game_id", 12345) + el("myid", 0) + el("parity", ""), 1},
    };
    for (const Case& c : cases) EXPECT_EQ(num(server->ask(c.endpoint, c.text), "error"), c.error) << c.endpoint << c.text;
    // A game cannot start before someone has joined.
    std::string reply = server->ask("new_game.php", new_game_text("Ann", "HOST0001"));
    EXPECT_EQ(tag(server->ask("start_game.php", el("game_id", num(reply, "game_id"))), "error"), "1");
}

TEST_P(Protocol, BothSeatsGetTheSameShuffledDeckAndRules) {
    open_game();
    std::string deck = tag(server->ask("get_game.php", g()), "deck");
    std::optional<std::vector<int>> ids = Common::read_card_list_strict(deck);
    ASSERT_TRUE(ids);
    EXPECT_EQ(ids->size(), 52u);
    EXPECT_EQ(tag(server->ask("get_game.php", g()), "deck"), deck);
    std::string reply = server->ask("get_game.php", g());
    EXPECT_EQ(tag(reply, "error"), "0");
    EXPECT_EQ(tag(reply, "pickup_on"), "1");
    EXPECT_EQ(tag(reply, "sevens_on"), "0");
    std::vector<int> sorted(52);
    for (int i = 0; i < 52; ++i) sorted[static_cast<size_t>(i)] = i;
    EXPECT_NE(*ids, sorted);
}

TEST_P(Protocol, RearrangeReportsOpponentListsAndOpener) {
    open_game();
    std::string mine = server->ask("check_rearrange.php", g() + el("my_id", 0));
    EXPECT_EQ(num(mine, "players_ready"), 0);
    // Seat 0 holds a 4 (id 2), seat 1 a 3 (id 1): seat 1 opens.
    rearrange(0, "2,10,11", "12,13,14", "15,16,17");
    EXPECT_EQ(num(server->ask("check_rearrange.php", g() + el("my_id", 0)), "players_ready"), 1);
    rearrange(1, "1,20,21", "22,23,24", "25,26,27");
    std::string reply = server->ask("check_rearrange.php", g() + el("my_id", 0));
    EXPECT_EQ(num(reply, "players_ready"), 2);
    EXPECT_EQ(tag(reply, "opponent_hand"), "1,20,21");
    EXPECT_EQ(tag(reply, "opponent_fu"), "22,23,24");
    EXPECT_EQ(tag(reply, "opponent_fd"), "25,26,27");
    EXPECT_EQ(num(reply, "first_turn"), 1);
    EXPECT_EQ(num(reply, "turn_id"), 1);
    EXPECT_EQ(tag(server->ask("check_rearrange.php", g() + el("my_id", 1)), "opponent_hand"), "2,10,11");
}

TEST(FirstTurn, LowestOpeningCardOpens) {
    // ids: value = id % 13 + 2, so 1 is a 3, 8 is a 10, 0 is a 2, 12 an Ace, 14 a 3.
    struct Case {
        const char* hand0;
        const char* hand1;
        int opener;
    };
    const Case cases[] = {
        {"2", "1", 1},        // a 4 against a 3
        {"1", "14", 0},       // equal 3s: seat 0
        {"8,0", "12", 1},     // a 10 and a 2 against an Ace: any card of 3 or more but a 10 is lower
        {"0", "8", 1},        // a 2 against a 10: the 10 opens
        {"7", "8,5", 1},      // a 9 (id 7) against a 7 (id 5): by value, not id
        {"", "", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(valcor::server::first_turn_for(c.hand0, c.hand1), c.opener) << c.hand0 << " / " << c.hand1;
}

TEST_P(Protocol, EachActionReachesTheOtherSeatInExactlyOneReply) {
    open_game();
    rearrange(0, "1");
    rearrange(1, "2");  // seat 0 opens, turn_id 1
    std::string base = g() + el("my_id", 0) + el("turn_id", 1);
    server->ask("send_discard.php", base + el("cards", "1,14"));
    server->ask("send_pickup.php", base);
    server->ask("send_pickup_fd.php", base + el("card", 33));
    EXPECT_EQ(server->ask("next_turn.php", g() + el("my_id", 0) + el("turn", 1)),
              el("error", 0) + el("turn_id", 2) + el("turn", 1));

    // The mover never hears its own actions.
    std::string own = check_in(0, 2);
    EXPECT_EQ(tag(own, "discard") + tag(own, "pickup") + tag(own, "pickup_fd") + tag(own, "next_turn"), "");

    std::string first = check_in(1, 1);
    EXPECT_EQ(tag(first, "discard"), "1,14");
    EXPECT_EQ(tag(first, "next_turn"), "");  // not before the moves themselves
    std::string second = check_in(1, 1);
    EXPECT_EQ(tag(second, "discard"), "");
    EXPECT_NE(tag(second, "pickup"), "");
    std::string third = check_in(1, 1);
    EXPECT_EQ(tag(third, "pickup"), "");
    EXPECT_EQ(tag(third, "pickup_fd"), "33");
    EXPECT_NE(tag(third, "next_turn"), "");
    // Until the other seat adopts the new turn, the hand-over is repeated, but no action is.
    std::string fourth = check_in(1, 1);
    EXPECT_EQ(tag(fourth, "discard") + tag(fourth, "pickup") + tag(fourth, "pickup_fd"), "");
    EXPECT_NE(tag(fourth, "next_turn"), "");
    EXPECT_EQ(tag(check_in(1, 2), "next_turn"), "");
    EXPECT_EQ(tag(check_in(1, 2), "status"), "1");
}

TEST_P(Protocol, TurnQueryAndParity) {
    open_game();
    rearrange(0, "1");
    rearrange(1, "2");
    auto get_turn = [&](int seat, const std::string& parity) {
        return server->ask("get_turn.php", g() + el("myid", seat) + el("parity", parity));
    };
    EXPECT_EQ(num(get_turn(1, "aaaaaaaa"), "error"), 2);  // seat 0 has not ended a turn yet
    int previous = 1;
    for (int round = 0; round < 3; ++round) {
        int mover = round % 2;
        std::string reply = server->ask("next_turn.php", g() + el("my_id", mover) + el("turn", 1 - mover));
        EXPECT_GT(num(reply, "turn_id"), previous);
        previous = num(reply, "turn_id");
        EXPECT_EQ(num(reply, "turn"), 1 - mover);
        EXPECT_EQ(num(get_turn(mover, "bbbbbbbb"), "error"), 2);  // the mover asks: nothing new
        check_in(mover, previous, "12345678");
        std::string answer = get_turn(1 - mover, "87654321");
        EXPECT_EQ(num(answer, "error"), 0);
        EXPECT_EQ(num(answer, "turn_matches"), 2);
        EXPECT_EQ(num(answer, "parity_matches"), 1);
        EXPECT_EQ(num(answer, "turn_id"), previous);
        EXPECT_EQ(num(answer, "turn"), 1 - mover);
        answer = get_turn(1 - mover, "12345678");
        EXPECT_EQ(num(answer, "parity_matches"), 2);
    }
}

TEST_P(Protocol, SyncGivesTheLastUploadedTableBySeat) {
    open_game();
    EXPECT_NE(tag(server->ask("request_sync.php", g()), "error"), "0");
    // Seat 1 uploads: its own lists come first in the request.
    std::string upload = g() + el("myid", 1) + el("deck", "1,2") + el("pile", "3") + el("cleared", "") +
                         el("player1_hand", "10,11") + el("player1_fu", "12") + el("player1_fd", "13") +
                         el("player0_hand", "20") + el("player0_fu", "21") + el("player0_fd", "22,23");
    EXPECT_EQ(tag(server->ask("update_cards.php", upload), "error"), "0");
    std::string reply = server->ask("request_sync.php", g());
    EXPECT_EQ(tag(reply, "error"), "0");
    const std::pair<const char*, const char*> expected[] = {
        {"deck", "1,2"},       {"pile", "3"},         {"cleared", ""},        {"player0_hand", "20"},
        {"player0_fu", "21"},  {"player0_fd", "22,23"}, {"player1_hand", "10,11"}, {"player1_fu", "12"},
        {"player1_fd", "13"},
    };
    for (const auto& [name, value] : expected) EXPECT_EQ(tag(reply, name), value) << name;
}

TEST_P(Protocol, StatusNineWhenASeatGoesQuietAndZeroWhenOver) {
    open_game();
    EXPECT_EQ(tag(check_in(0), "status"), "1");
    server->clock().advance_ms(20'000);
    check_in(1);
    server->clock().advance_ms(20'000);
    EXPECT_EQ(tag(check_in(0), "status"), "1");  // seat 1 was heard 20 s ago
    server->clock().advance_ms(10'000);
    EXPECT_EQ(tag(check_in(0), "status"), "1");  // 30 s is not yet more than 30 s
    server->clock().advance_ms(1'000);
    EXPECT_EQ(tag(check_in(0), "status"), "9");
    EXPECT_EQ(tag(check_in(1), "status"), "9");  // it stays so even if the seat comes back
}

TEST_P(Protocol, AfterEveryServerWasDownThePlayerTimeoutCountsFromTheStart) {
    open_game();
    check_in(0);
    check_in(1);
    server->stop();
    server->clock().advance_ms(3'600'000);  // nobody could poll meanwhile
    server->start();
    EXPECT_EQ(tag(check_in(0), "status"), "1");
    server->clock().advance_ms(30'000);
    EXPECT_EQ(tag(check_in(0), "status"), "1");  // seat 1 counts as heard of at the start
    server->clock().advance_ms(1'000);
    EXPECT_EQ(tag(check_in(0), "status"), "9");  // and it did not come back
}

TEST_P(Protocol, GameOverThenRematchUnderTheSameCode) {
    open_game();
    std::string old_deck = tag(server->ask("get_game.php", g()), "deck");
    server->ask("set_game_over.php", g());
    EXPECT_EQ(tag(check_in(1), "status"), "0");
    server->clock().advance_ms(60'000);
    EXPECT_EQ(tag(check_in(1), "status"), "0");  // over stays over, whoever stops polling

    std::string reply = server->ask("join_game.php", join_text(code, "Guest", "GUEST001"));
    EXPECT_EQ(num(reply, "player_id"), 1);
    int rematch = num(reply, "game_id");
    EXPECT_NE(rematch, game);
    reply = server->ask("join_game.php", join_text(code, "Host", "HOST0001"));
    EXPECT_EQ(num(reply, "player_id"), 0);
    EXPECT_EQ(num(reply, "game_id"), rematch);
    EXPECT_EQ(tag(server->ask("start_game.php", el("game_id", rematch)), "error"), "0");
    std::string new_deck = tag(server->ask("get_game.php", el("game_id", rematch)), "deck");
    EXPECT_EQ(Common::read_card_list_strict(new_deck)->size(), 52u);
    EXPECT_NE(new_deck, old_deck);
    EXPECT_EQ(tag(server->ask("get_game.php", el("game_id", rematch)), "pickup_on"), "1");

    // The host's new game after a finished one is a rematch too.
    server->ask("set_game_over.php", el("game_id", rematch));
    reply = server->ask("new_game.php", new_game_text("Host", "HOST0001"));
    EXPECT_EQ(tag(reply, "game_code"), code);
    EXPECT_NE(num(reply, "game_id"), rematch);
}

TEST_P(Protocol, BadInputIsRefusedAndChangesNothing) {
    open_game();
    std::string good = g() + el("my_id", 0) + el("turn_id", 1) + el("cards", "5");
    std::string body = Common::base64encode(good);
    const std::pair<std::string, int> cases[] = {
        {server->base() + "/Valcor/send_discard.php?p=" + body + "&k=00000000", 403},
        {server->base() + "/Valcor/send_discard.php?p=" + body, 400},
        {server->base() + "/Valcor/send_discard.php?p=@@@@&k=" + Common::tamber_encode(test_prefix, "@@@@", 8), 400},
        {server->base() + "/Valcor/send_discard.php?p=" + std::string(9000, 'A') + "&k=x", 414},
        {server->base() + "/Valcor/nope.php?p=" + body + "&k=" + Common::tamber_encode(test_prefix, body, 8), 404},
    };
    for (const auto& [url, status] : cases) EXPECT_EQ(server->get_url(url).status, status) << url.substr(0, 120);
    // Request texts that decode but carry bad card lists or seats.
    const std::pair<const char*, std::string> bad_texts[] = {
        {"send_discard.php", g() + el("my_id", 0) + el("turn_id", 1) + el("cards", "5,5")},
        {"send_discard.php", g() + el("my_id", 0) + el("turn_id", 1) + el("cards", "52")},
        {"send_discard.php", g() + el("my_id", 0) + el("turn_id", 1) + el("cards", "")},
        {"send_discard.php", g() + el("my_id", 0) + el("turn_id", 1) + el("cards", "1;DROP TABLE games")},
        {"send_discard.php", g() + el("my_id", 2) + el("turn_id", 1) + el("cards", "5")},
        {"send_pickup_fd.php", g() + el("my_id", 0) + el("turn_id", 1) + el("card", -1)},
        {"send_rearrange.php", g() + el("my_id", 0) + el("deck", "") + el("fu", "1") + el("fd", "x") + el("hand", "3")},
        {"update_cards.php", g() + el("myid", 0) + el("deck", "1,1")},
    };
    for (const auto& [endpoint, text] : bad_texts) EXPECT_EQ(server->call(endpoint, text).status, 400) << text;
    std::string poll = check_in(1);
    EXPECT_EQ(tag(poll, "discard") + tag(poll, "pickup_fd"), "");
    EXPECT_EQ(num(server->ask("check_rearrange.php", g() + el("my_id", 1)), "players_ready"), 0);
    EXPECT_NE(tag(server->ask("request_sync.php", g()), "error"), "0");
    // The good request with the right check value still works afterwards.
    server->ask("send_discard.php", good);
    EXPECT_EQ(tag(check_in(1), "discard"), "5");
}

TEST_P(Protocol, NamesKeepOnlyCleanTextAndCannotInjectTags) {
    const std::pair<std::string, std::string> names[] = {
        {"<b>Al</b>", "bAl/b"},
        {"Robert'); DROP TABLE games;--", "Robert'); DR"},
        {"a|b&c<player_id>1", "abcplayer_id"},
        {"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9",
         "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"},
        // A name holding the next field's tag does not move that field.
        {"x</player_name><avatar_id>77</avatar_id>", "x/player_nam"},
        // Only well-formed UTF-8: an overlong "/", a surrogate, a value past U+10FFFF and a cut-off
        // sequence are dropped; a four-byte character is kept whole.
        {"a\xc0\xaf" "b\xed\xa0\x80" "c\xf4\x90\x80\x80" "d\xe2\x82", "abcd"},
        {"\xf0\x9f\x82\xa1 Ace", "\xf0\x9f\x82\xa1 Ace"},
        // C1 controls and the marks that turn a lobby text around.
        {"Bob\xc2\x85\xc2\x9b\xe2\x80\xae\xe2\x81\xa6\xe2\x80\x8f" "In", "BobIn"},
        // Nothing visible left: the default name.
        {"", "Player"},
        {"   ", "Player"},
        {"\x01\xe2\x80\xae\x7f", "Player"},
    };
    for (const auto& [sent, stored] : names) {
        std::string reply = server->ask("new_game.php", new_game_text(sent, "HOST0001"));
        int id = num(reply, "game_id");
        ASSERT_GT(id, 0) << reply;
        std::string players = tag(server->ask("waiting_check_in.php", el("game_id", id) + el("myid", 0)), "players");
        EXPECT_EQ(players, el("player_id", 0) + el("player_name", stored) + el("avatar_id", 4)) << sent;
    }
}

TEST_P(Protocol, PictureUploadIsReencodedAndServed) {
    std::string photo = make_jpeg(640, 480);
    valcor::HttpResponse reply = server->upload({{"device_id", "ABCDEF123456", "", ""},
                                                 {"UserPic", photo, "avatar.jpg", "image/jpg"}});
    ASSERT_TRUE(reply.ok) << reply.body;
    int number = num(reply.body, "avatar_id");
    EXPECT_GE(number, 100);
    valcor::HttpResponse second = server->upload({{"device_id", "ABCDEF123456", "", ""},
                                                  {"UserPic", photo, "avatar.jpg", "image/jpg"}});
    EXPECT_NE(num(second.body, "avatar_id"), number);

    valcor::HttpResponse picture = server->get_url(server->base() + "/Valcor/UserPics/" + std::to_string(number) + ".jpg");
    ASSERT_TRUE(picture.ok);
    EXPECT_EQ(jpeg_size(picture.body), std::make_pair(300, 300));
    EXPECT_EQ(server->get_url(server->base() + "/Valcor/UserPics/99999.jpg").status, 404);
    EXPECT_EQ(server->get_url(server->base() + "/Valcor/UserPics/../games.db").status, 404);

    std::string truncated = photo.substr(0, photo.size() / 2);
    std::string oversized = photo + std::string(2 * 1024 * 1024, '\0');
    const std::pair<std::vector<valcor::FormPart>, int> bad[] = {
        {{{"device_id", "ABCDEF123456", "", ""}, {"UserPic", "GIF89a....", "avatar.jpg", "image/jpg"}}, 400},
        {{{"device_id", "ABCDEF123456", "", ""}, {"UserPic", truncated, "avatar.jpg", "image/jpg"}}, 400},
        {{{"device_id", "ABCDEF123456", "", ""}, {"UserPic", oversized, "avatar.jpg", "image/jpg"}}, 413},
        {{{"device_id", "<script>", "", ""}, {"UserPic", photo, "avatar.jpg", "image/jpg"}}, 400},
        {{{"device_id", "ABCDEF123456", "", ""}}, 400},
    };
    for (const auto& [parts, status] : bad) EXPECT_EQ(server->upload(parts).status, status);
    // Nothing was stored for the refused uploads.
    EXPECT_EQ(server->get_url(server->base() + "/Valcor/UserPics/" + std::to_string(number + 2) + ".jpg").status, 404);
}

TEST_P(Protocol, StoredStateSurvivesARestart) {
    open_game();
    std::string deck = tag(server->ask("get_game.php", g()), "deck");
    rearrange(0, "1");
    rearrange(1, "2");
    server->ask("send_discard.php", g() + el("my_id", 0) + el("turn_id", 1) + el("cards", "1"));
    server->ask("next_turn.php", g() + el("my_id", 0) + el("turn", 1));
    server->restart();
    EXPECT_EQ(tag(server->ask("get_game.php", g()), "deck"), deck);
    std::string poll = check_in(1, 1);
    EXPECT_EQ(tag(poll, "discard"), "1");
    EXPECT_NE(tag(poll, "next_turn"), "");
    EXPECT_EQ(tag(poll, "status"), "1");
    server->restart();
    EXPECT_EQ(tag(check_in(1, 2), "discard"), "");  // handed on before the restart: not again
    EXPECT_EQ(num(server->ask("join_game.php", join_text(code, "Guest", "GUEST001")), "player_id"), 1);
}

TEST_P(Protocol, IdleGamesAreRemoved) {
    open_game();
    server->clock().advance_ms(23LL * 3600 * 1000);
    server->service().sweep();
    EXPECT_EQ(tag(server->ask("get_game.php", g()), "error"), "0");
    server->clock().advance_ms(25LL * 3600 * 1000);
    server->service().sweep();
    EXPECT_EQ(tag(server->ask("get_game.php", g()), "error"), "2");
    EXPECT_EQ(num(server->ask("join_game.php", join_text(code, "Guest", "GUEST001")), "error"), 2);
    server->restart();
    EXPECT_EQ(tag(server->ask("get_game.php", g()), "error"), "2");
}

INSTANTIATE_TEST_SUITE_P(Stores, Protocol, ::testing::Values("sqlite", "postgres"));

class Limits : public Protocol {
protected:
    valcor::server::Settings settings() override {
        valcor::server::Settings settings = ServerHarness::default_settings();
        settings.seat_burst = 5;
        settings.seat_requests_per_s = 1;
        settings.new_games_per_min = 3;
        return settings;
    }
};

TEST_P(Limits, RequestsArePacedPerSeatAndNewGamesPerAddress) {
    open_game();  // the first of three new games
    int refused = 0;
    for (int i = 0; i < 8; ++i) refused += server->call("game_check_in.php", g() + el("myid", 0) + el("turn_id", 0) + el("parity", "")).status == 429;
    EXPECT_EQ(refused, 4);  // a burst of 5, one of them taken by start_game.php
    EXPECT_EQ(server->call("game_check_in.php", g() + el("myid", 1) + el("turn_id", 0) + el("parity", "")).status, 200);
    server->clock().advance_ms(2000);
    EXPECT_EQ(server->call("game_check_in.php", g() + el("myid", 0) + el("turn_id", 0) + el("parity", "")).status, 200);

    EXPECT_EQ(server->call("new_game.php", new_game_text("A", "DEV00002")).status, 200);
    EXPECT_EQ(server->call("new_game.php", new_game_text("A", "DEV00003")).status, 200);
    EXPECT_EQ(server->call("new_game.php", new_game_text("A", "DEV00004")).status, 429);
}

INSTANTIATE_TEST_SUITE_P(Stores, Limits, ::testing::Values("sqlite"));

}  // namespace
