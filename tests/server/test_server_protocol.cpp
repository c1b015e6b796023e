// Every endpoint over real HTTP on loopback, on each store.
#include <gtest/gtest.h>

#include <set>

#include "core/game_model.h"
#include "tests/server/protocol_game.h"
#include "tests/server/server_harness.h"

using valcor::CardList;
using valcor::Common;
using namespace valcor::test;

namespace {

std::string tag(const std::string& reply, const std::string& name) { return Common::get_xml_data(reply, name); }
int num(const std::string& reply, const std::string& name) { return Common::get_xml_int(reply, name); }

// The default versions are ones the server accepts, and the two endpoints differ: ErrorCodes below
// gets error 3 for version 1 here but for version 0 in join_text. Avatar 4 here and 120 in
// join_text let a test tell which request last set a player's picture.
std::string new_game_text(const std::string& name, const std::string& device, int version = 2) {
    return el("version", version) + el("player_name", name) + el("avatar_id", 4) + el("device_code", device) +
           el("pickup_on", 1) + el("sevens_on", 0);
}
std::string join_text(const std::string& code, const std::string& name, const std::string& device, int version = 1) {
    return el("version", version) + el("game_code", code) + el("player_name", name) + el("avatar_id", 120) +
           el("device_code", device);
}

// Runs each test once per store, with a fresh database and server. A test usually calls open_game,
// which fills code and game, and then open_play, which deals the server's deck into dealt, sends
// both arrangements and puts dealt at the opening. From there dealt is the test's own model of the
// table: requests do not change it, so a test that goes on playing must apply each move to it as
// well.
class Protocol : public ::testing::TestWithParam<std::string> {
protected:
    // A skip here also keeps the test body from running, so the null server is not used when
    // PostgreSQL is not configured. The database is made first because the server is built on its
    // handle.
    void SetUp() override {
        if (!TestDatabase::available(GetParam())) GTEST_SKIP() << "VALCOR_TEST_PG_URL is not set";
        database = std::make_unique<TestDatabase>(GetParam());
        server = std::make_unique<ServerHarness>(database->db(), settings());
    }
    // Called from SetUp and not from a constructor, so the virtual call reaches the override in
    // Limits.
    virtual valcor::server::Settings settings() { return ServerHarness::default_settings(); }

    // Host and guest in a started game.
    void open_game() {
        std::string reply = server->ask("new_game.php", new_game_text("Host", "HOST0001"));
        ASSERT_EQ(num(reply, "error"), 0) << reply;
        code = tag(reply, "game_code");
        game = num(reply, "game_id");
        // Player id 1 shows that the guest got the second seat. The start that follows depends on
        // this, since a game with only its host is refused with error 1.
        ASSERT_EQ(num(server->ask("join_game.php", join_text(code, "Guest", "GUEST001")), "player_id"), 1);
        ASSERT_EQ(tag(server->ask("start_game.php", el("game_id", game)), "error"), "0");
    }
    // Uses the game member, so a test that creates its game without open_game must set that member
    // before it calls this or the helpers built on it.
    std::string g() const { return el("game_id", game); }
    // turn_id is the turn the seat has already adopted. The server repeats next_turn while this
    // number is behind: after a hand-over to turn 2, a poll with 1 still gets it and a poll with 2
    // does not.
    std::string check_in(int seat, int turn_id = 0, const std::string& parity = "") {
        return server->ask("game_check_in.php", g() + el("myid", seat) + el("turn_id", turn_id) + el("parity", parity));
    }
    // The deck sent is the one left in dealt, so deal() must have run first. The reply is dropped;
    // tests see the effect through check_rearrange.php or through the play that follows.
    void rearrange(int seat, const std::string& hand, const std::string& fu = "", const std::string& fd = "") {
        server->ask("send_rearrange.php",
                    g() + el("my_id", seat) + el("deck", csv(dealt.Deck)) + el("fu", fu) + el("fd", fd) + el("hand", hand));
    }
    // Deals the server's deck as both phones do.
    void deal() {
        // The strict reader returns an empty optional for a list it does not accept, so the
        // assertion has to stand before the deck is dereferenced below.
        std::optional<std::vector<int>> deck = Common::read_card_list_strict(tag(server->ask("get_game.php", g()), "deck"));
        ASSERT_TRUE(deck);
        dealt = valcor::new_table(false, true);
        dealt.computer = {false, false};
        dealt.Deck = CardList(*deck);
        // The qualification is needed: inside this method a plain deal would find the method
        // itself and not the free function.
        valcor::deal(dealt, 0);
    }
    void arrange_as_dealt(int seat) {
        rearrange(seat, csv(dealt.hand[seat]), csv(dealt.faceup[seat]), csv(dealt.facedown[seat]));
    }
    // Both seats arrange as dealt; the table then stands at the opening.
    void open_play() {
        // The order matters. The deal fills the lists that the two arrangements send, and the
        // local table moves into play only after they have gone out as dealt.
        deal();
        arrange_as_dealt(0);
        arrange_as_dealt(1);
        valcor::start_play(dealt);
    }
    // The opener's lowest cards, as its table proposes them.
    std::string opening_cards() const {
        // Finds the lowest card of the seat to move, searching from value 3 upwards, and then
        // gathers every card in the hand with that same value. A hand with the values 4, 9 and 4
        // thus gives both fours. The result depends on dealt as it stands, so read it before
        // applying the throw.
        const int seat = dealt.seat_to_move();
        const int lowest = valcor::get_lowest_greater_than_or_equal_to(dealt.hand[seat], 3, dealt.Pile, false);
        CardList all;
        for (int id : dealt.hand[seat])
            if (valcor::card_value_of(id) == valcor::card_value_of(lowest)) all.push_back(id);
        return csv(all);
    }
    static std::string csv(const CardList& list) { return Common::Card_List_CSV(list.to_vector()); }

    std::unique_ptr<TestDatabase> database;
    std::unique_ptr<ServerHarness> server;
    std::string code;
    int game = 0;
    // The table as a phone would hold it. Expected lists are taken from here and compared with
    // what the server replies.
    valcor::Table dealt;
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
    // Changes the case of the whole code, so the next join shows two things at once: case does not
    // matter, and the host's device gets its own seat 0 back instead of taking seat 1.
    for (char& c : lower) c = static_cast<char>(std::tolower(c));
    EXPECT_EQ(num(server->ask("join_game.php", join_text(lower, "Ann", "HOST0001")), "player_id"), 0);
    // The code is right but both seats belong to other devices, so the answer is 9 for a full game
    // and not 2 for an unknown code.
    EXPECT_EQ(num(server->ask("join_game.php", join_text(code, "Cy", "THIRD001")), "error"), 9);

    reply = server->ask("waiting_check_in.php", g() + el("myid", 1));
    // In the waiting room status 0 means not started yet, and it turns to 1 after start_game.php.
    // In game_check_in.php the same 0 means that the game is over.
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
    // Error numbers belong to their endpoint: the missing game 12345 is 2 for get_game.php but 1
    // for start_game.php and get_turn.php. The version is judged before the code, since an unknown
    // code sent with version 0 gives 3 and not 2, and a request without a version counts as too
    // old.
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
    // Asking again must give the same order. The deck belongs to the game, and two phones that
    // received different shuffles would deal different tables.
    EXPECT_EQ(tag(server->ask("get_game.php", g()), "deck"), deck);
    std::string reply = server->ask("get_game.php", g());
    EXPECT_EQ(tag(reply, "error"), "0");
    EXPECT_EQ(tag(reply, "pickup_on"), "1");
    EXPECT_EQ(tag(reply, "sevens_on"), "0");
    // The ids 0 to 51 in ascending order are what an unshuffled deck would look like. A real
    // shuffle gives exactly this order with a chance of 1 in 52 factorial, so the check does not
    // fail by accident in practice.
    std::vector<int> sorted(52);
    for (int i = 0; i < 52; ++i) sorted[static_cast<size_t>(i)] = i;
    EXPECT_NE(*ids, sorted);
}

TEST_P(Protocol, RearrangeReportsOpponentListsAndOpener) {
    open_game();
    deal();
    std::string mine = server->ask("check_rearrange.php", g() + el("my_id", 0));
    EXPECT_EQ(num(mine, "players_ready"), 0);
    // Seat 0 takes its first face-up card into the hand and lays its first hand card face up.
    CardList hand = dealt.hand[0], fu = dealt.faceup[0];
    // Both ids are read before any list changes, because removing a card shifts what stands at
    // index 0. The swap keeps the hand and the face-up row at their sizes.
    const int up = fu[0], down = hand[0];
    hand.remove(down);
    hand.push_back(up);
    fu.remove(up);
    fu.push_back(down);
    rearrange(0, csv(hand), csv(fu), csv(dealt.facedown[0]));
    // players_ready counts the seats that have sent their arrangement: 0 before, 1 now, and 2 once
    // seat 1 has sent its own.
    EXPECT_EQ(num(server->ask("check_rearrange.php", g() + el("my_id", 0)), "players_ready"), 1);
    arrange_as_dealt(1);
    std::string reply = server->ask("check_rearrange.php", g() + el("my_id", 0));
    EXPECT_EQ(num(reply, "players_ready"), 2);
    EXPECT_EQ(tag(reply, "opponent_hand"), csv(dealt.hand[1]));
    EXPECT_EQ(tag(reply, "opponent_fu"), csv(dealt.faceup[1]));
    EXPECT_EQ(tag(reply, "opponent_fd"), csv(dealt.facedown[1]));
    // The opener follows from the hands as arranged, so the local hand with the swapped card goes
    // in here and not dealt.hand[0], which still holds the hand as dealt.
    EXPECT_EQ(num(reply, "first_turn"), valcor::opening_seat(hand, dealt.hand[1]));
    EXPECT_EQ(num(reply, "turn_id"), 1);
    // The lists come crosswise: seat 1 must see the hand that seat 0 made by swapping, not the one
    // it was dealt.
    EXPECT_EQ(tag(server->ask("check_rearrange.php", g() + el("my_id", 1)), "opponent_hand"), csv(hand));
}

TEST_P(Protocol, EachActionReachesTheOtherSeatInExactlyOneReply) {
    open_game();
    open_play();
    const int opener = dealt.seat_to_move(), other = 1 - opener;
    // The opener throws its lowest cards, then picks up what the other seat throws on them.
    const std::string opening = opening_cards();
    // The throw alone does not end the turn. It is reported under turn 1, and the separate
    // next_turn.php call raises the number to 2 and names the next seat.
    server->ask("send_discard.php", g() + el("my_id", opener) + el("turn_id", 1) + el("cards", opening));
    EXPECT_EQ(server->ask("next_turn.php", g() + el("my_id", opener) + el("turn", other)),
              el("error", 0) + el("turn_id", 2) + el("turn", other));
    // The mover never hears its own actions.
    std::string own = check_in(opener, 2);
    // Joining the four tags and comparing with an empty string checks that all are absent. The
    // opener polls with turn 2, which it learned from the reply to its own hand-over, so next_turn
    // is empty too.
    EXPECT_EQ(tag(own, "discard") + tag(own, "pickup") + tag(own, "pickup_fd") + tag(own, "next_turn"), "");
    // One action and the hand-over come in one reply, and the action only once.
    std::string first = check_in(other, 1);
    EXPECT_EQ(tag(first, "discard"), opening);
    EXPECT_NE(tag(first, "next_turn"), "");
    std::string second = check_in(other, 1);
    EXPECT_EQ(tag(second, "discard"), "");
    EXPECT_NE(tag(second, "next_turn"), "");  // repeated until the other seat adopts the new turn
    EXPECT_EQ(tag(check_in(other, 2), "next_turn"), "");

    // The other seat picks the pile up (voluntary pick-ups are on).
    server->ask("send_pickup.php", g() + el("my_id", other) + el("turn_id", 2));
    EXPECT_EQ(server->ask("next_turn.php", g() + el("my_id", other) + el("turn", opener)),
              el("error", 0) + el("turn_id", 3) + el("turn", opener));
    // The opener still polls with turn 2 while the game has reached 3, so this reply carries both
    // the pick-up and the hand-over. The polls below use 3, the adopted turn.
    std::string third = check_in(opener, 2);
    EXPECT_NE(tag(third, "pickup"), "");
    EXPECT_EQ(tag(third, "discard") + tag(third, "pickup_fd"), "");
    EXPECT_EQ(tag(check_in(opener, 3), "pickup"), "");
    EXPECT_EQ(tag(check_in(opener, 3), "status"), "1");
}

TEST_P(Protocol, TurnQueryAndParity) {
    open_game();
    open_play();
    // Used only to choose moves for the local table. It is not started, so it sends no play of its
    // own to the server.
    valcor::test::ProtocolGame play(*server, game, 5);
    auto get_turn = [&](int seat, const std::string& parity) {
        return server->ask("get_turn.php", g() + el("myid", seat) + el("parity", parity));
    };
    const int opener = dealt.seat_to_move();
    // Error 2 from this endpoint means there is nothing new for the seat that asks. It comes while
    // the opponent is still on turn, and also to the mover after its own hand-over.
    EXPECT_EQ(num(get_turn(1 - opener, "aaaaaaaa"), "error"), 2);  // the opener has not ended a turn yet
    int previous = 1;
    for (int round = 0; round < 3; ++round) {
        int mover = dealt.seat_to_move();
        // The mover plays its turn on its table (reporting nothing) and uploads it; the hand-over follows.
        while (dealt.seat_to_move() == mover) {
            const valcor::Move move = play.choose(dealt, mover);
            valcor::apply(dealt, mover, move);
        }
        std::string upload = g() + el("myid", mover) + el("deck", csv(dealt.Deck)) + el("pile", csv(dealt.Pile)) +
                             el("cleared", csv(dealt.Cleared));
        // The mover's lists go first, whichever seat it holds. The tags carry the seat number, and
        // that number, not the position, says whose cards they are.
        for (int seat : {mover, 1 - mover}) {
            const std::string player = "player" + std::to_string(seat);
            upload += el(player + "_hand", csv(dealt.hand[seat])) + el(player + "_fu", csv(dealt.faceup[seat])) +
                      el(player + "_fd", csv(dealt.facedown[seat]));
        }
        ASSERT_EQ(tag(server->ask("update_cards.php", upload), "error"), "0");
        std::string reply = server->ask("next_turn.php", g() + el("my_id", mover) + el("turn", 1 - mover));
        EXPECT_GT(num(reply, "turn_id"), previous);
        previous = num(reply, "turn_id");
        EXPECT_EQ(num(reply, "turn"), 1 - mover);
        EXPECT_EQ(num(get_turn(mover, "bbbbbbbb"), "error"), 2);  // the mover asks: nothing new
        // The mover's poll leaves its parity with the server for the new turn, so it has to come
        // before the other seat asks. In the answers 1 means different and 2 means equal: 87654321
        // against 12345678 gives 1, and the same text gives 2.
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
    open_play();
    // No table has been uploaded yet. The arrangements alone are not enough for a sync.
    EXPECT_NE(tag(server->ask("request_sync.php", g()), "error"), "0");
    // The opener uploads its table after its opening throw: its own lists come first in the request.
    const int opener = dealt.seat_to_move(), other = 1 - opener;
    // The throw is applied to the local table only and not reported with send_discard.php, so what
    // the sync returns below can only come from the upload.
    valcor::apply(dealt, opener, valcor::Move::throw_cards(CardList(*Common::read_card_list_strict(opening_cards()))));
    const std::string mine = "player" + std::to_string(opener), theirs = "player" + std::to_string(other);
    std::string upload = g() + el("myid", opener) + el("deck", csv(dealt.Deck)) + el("pile", csv(dealt.Pile)) +
                         el("cleared", "") + el(mine + "_hand", csv(dealt.hand[opener])) +
                         el(mine + "_fu", csv(dealt.faceup[opener])) + el(mine + "_fd", csv(dealt.facedown[opener])) +
                         el(theirs + "_hand", csv(dealt.hand[other])) + el(theirs + "_fu", csv(dealt.faceup[other])) +
                         el(theirs + "_fd", csv(dealt.facedown[other]));
    EXPECT_EQ(tag(server->ask("update_cards.php", upload), "error"), "0");
    std::string reply = server->ask("request_sync.php", g());
    EXPECT_EQ(tag(reply, "error"), "0");
    const std::pair<std::string, CardList> expected[] = {
        {"deck", dealt.Deck},           {"pile", dealt.Pile},           {"player0_hand", dealt.hand[0]},
        {"player0_fu", dealt.faceup[0]}, {"player0_fd", dealt.facedown[0]}, {"player1_hand", dealt.hand[1]},
        {"player1_fu", dealt.faceup[1]}, {"player1_fd", dealt.facedown[1]},
    };
    for (const auto& [name, list] : expected) EXPECT_EQ(tag(reply, name), csv(list)) << name;
    EXPECT_EQ(tag(reply, "cleared"), "");
}

TEST_P(Protocol, StatusNineWhenASeatGoesQuietAndZeroWhenOver) {
    open_game();
    EXPECT_EQ(tag(check_in(0), "status"), "1");
    // Seat 0 polls at 0 s and seat 1 at 20 s. At 40 s seat 1 has been quiet for 20 s and at 50 s
    // for 30 s, both within the limit; at 51 s it is 31 s and the status becomes 9.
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
    // An hour is far beyond the 30 s limit. If the old poll times still counted, the first
    // check-in after the start would already report 9.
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
    valcor::test::ProtocolGame play(*server, game, 9);
    ASSERT_TRUE(play.start());
    // The cap of 2000 turns ends the loop even if the game does not finish, and the winner check
    // below then fails the test instead of leaving it hanging.
    while (play.play_turn() && play.turns < 2000) {}
    ASSERT_GE(play.winner(), 0);
    // Each move the two tables chose was also accepted by the server, so its rules agree with
    // those of the clients over a whole game.
    EXPECT_EQ(play.refused, std::vector<std::string>{});
    EXPECT_EQ(tag(check_in(1), "status"), "0");
    // In a running game 60 s without a poll from the other seat would give 9. A finished game
    // keeps its 0.
    server->clock().advance_ms(60'000);
    EXPECT_EQ(tag(check_in(1), "status"), "0");  // over stays over, whoever stops polling

    std::string reply = server->ask("join_game.php", join_text(code, "Guest", "GUEST001"));
    EXPECT_EQ(num(reply, "player_id"), 1);
    // The guest's join opens the rematch as a new game under the old code, and the host's join
    // then lands in that same game instead of opening another.
    int rematch = num(reply, "game_id");
    EXPECT_NE(rematch, game);
    reply = server->ask("join_game.php", join_text(code, "Host", "HOST0001"));
    EXPECT_EQ(num(reply, "player_id"), 0);
    EXPECT_EQ(num(reply, "game_id"), rematch);
    EXPECT_EQ(tag(server->ask("start_game.php", el("game_id", rematch)), "error"), "0");
    std::string new_deck = tag(server->ask("get_game.php", el("game_id", rematch)), "deck");
    EXPECT_EQ(Common::read_card_list_strict(new_deck)->size(), 52u);
    EXPECT_NE(new_deck, old_deck);
    // Neither join sent pickup_on, so the rule was carried over from the finished game.
    EXPECT_EQ(tag(server->ask("get_game.php", el("game_id", rematch)), "pickup_on"), "1");

    // The host's new game after a finished one (here given up) is a rematch too.
    server->clock().advance_ms(31'000);
    // Seat 1 has now been quiet for 31 s, and this poll by seat 0 is the situation that gives
    // status 9, which is how the rematch comes to count as given up before the host asks for a new
    // game.
    server->ask("game_check_in.php", el("game_id", rematch) + el("myid", 0) + el("turn_id", 0) + el("parity", ""));
    reply = server->ask("new_game.php", new_game_text("Host", "HOST0001"));
    EXPECT_EQ(tag(reply, "game_code"), code);
    EXPECT_NE(num(reply, "game_id"), rematch);
}

TEST_P(Protocol, BadInputIsRefusedAndChangesNothing) {
    open_game();
    deal();
    std::string good = g() + el("my_id", 0) + el("turn_id", 1) + el("cards", "5");
    std::string body = Common::base64encode(good);
    // Each address fails at a different stage. A wrong check value gives 403 and an absent one
    // 400. The text @@@@ carries a matching value, so it gets past that check and fails as Base64.
    // The long query gets 414 although its value is wrong too, so length comes first. The unknown
    // endpoint is otherwise a valid request.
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
    // Looks for traces of the refused requests in each place they could have left one: the other
    // seat's poll, the count of arrangements and the table kept for a sync.
    std::string poll = check_in(1);
    EXPECT_EQ(tag(poll, "discard") + tag(poll, "pickup_fd"), "");
    EXPECT_EQ(num(server->ask("check_rearrange.php", g() + el("my_id", 1)), "players_ready"), 0);
    EXPECT_NE(tag(server->ask("request_sync.php", g()), "error"), "0");
    // A good request with the right check value still works afterwards.
    arrange_as_dealt(0);
    arrange_as_dealt(1);
    valcor::start_play(dealt);
    const int opener = dealt.seat_to_move();
    server->ask("send_discard.php", g() + el("my_id", opener) + el("turn_id", 1) + el("cards", opening_cards()));
    EXPECT_EQ(tag(check_in(1 - opener), "discard"), opening_cards());
}

TEST_P(Protocol, NamesKeepOnlyCleanTextAndCannotInjectTags) {
    // Markup characters are removed first and the rest is then cut to 12 characters. So
    // "a|b&c<player_id>1" loses |, &, < and > and keeps "abcplayer_id", while the 1 falls away.
    // The limit counts characters and not bytes, as the accented name shows.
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
        // The whole players text is compared, so a tag smuggled in through the name would show up,
        // and avatar 4 proves that the next field was still read from its own place.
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
    // The same photo from the same device gets a number of its own; uploads are not merged.
    EXPECT_NE(num(second.body, "avatar_id"), number);

    valcor::HttpResponse picture = server->get_url(server->base() + "/Valcor/UserPics/" + std::to_string(number) + ".jpg");
    ASSERT_TRUE(picture.ok);
    // The photo went in as 640 by 480 and comes out as a 300 by 300 square, so the served file is
    // not the uploaded one.
    EXPECT_EQ(jpeg_size(picture.body), std::make_pair(300, 300));
    EXPECT_EQ(server->get_url(server->base() + "/Valcor/UserPics/99999.jpg").status, 404);
    EXPECT_EQ(server->get_url(server->base() + "/Valcor/UserPics/../games.db").status, 404);

    std::string truncated = photo.substr(0, photo.size() / 2);
    // The bytes begin with a complete, valid photo and the 2 MiB of zeros only add length, so the
    // refusal with 413 is about size and not about the picture.
    std::string oversized = photo + std::string(2 * 1024 * 1024, '\0');
    // The first case claims to be a JPEG by name and type but holds other bytes, so the content
    // decides. The last two fail on the form itself: a device id with markup in it, and no picture
    // part at all.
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
    open_play();
    const int opener = dealt.seat_to_move(), other = 1 - opener;
    const std::string opening = opening_cards();
    server->restart();
    // The server's table came back too: the other seat still may not move, the opener still may.
    EXPECT_EQ(server->call("send_discard.php", g() + el("my_id", other) + el("turn_id", 1) +
                                                   el("cards", std::to_string(dealt.hand[other][0])))
                  .status,
              409);
    server->ask("send_discard.php", g() + el("my_id", opener) + el("turn_id", 1) + el("cards", opening));
    server->ask("next_turn.php", g() + el("my_id", opener) + el("turn", other));
    server->restart();
    EXPECT_EQ(tag(server->ask("get_game.php", g()), "deck"), deck);
    // The throw was stored but not yet handed on when the server restarted, so it must still
    // arrive now, together with the hand-over.
    std::string poll = check_in(other, 1);
    EXPECT_EQ(tag(poll, "discard"), opening);
    EXPECT_NE(tag(poll, "next_turn"), "");
    EXPECT_EQ(tag(poll, "status"), "1");
    server->restart();
    EXPECT_EQ(tag(check_in(other, 2), "discard"), "");  // handed on before the restart: not again
    // Joining a running game again from the same device gives the seat back, which is how a phone
    // returns after losing its connection.
    EXPECT_EQ(num(server->ask("join_game.php", join_text(code, "Guest", "GUEST001")), "player_id"), 1);
}

TEST_P(Protocol, IdleGamesAreRemoved) {
    open_game();
    server->clock().advance_ms(23LL * 3600 * 1000);
    server->service().sweep();
    EXPECT_EQ(tag(server->ask("get_game.php", g()), "error"), "0");
    // Adds 25 hours and not just one or two, so the game is past its idle time even if the request
    // above counted as use.
    server->clock().advance_ms(25LL * 3600 * 1000);
    server->service().sweep();
    EXPECT_EQ(tag(server->ask("get_game.php", g()), "error"), "2");
    EXPECT_EQ(num(server->ask("join_game.php", join_text(code, "Guest", "GUEST001")), "error"), 2);
    // A game removed from memory alone would come back from the database here.
    server->restart();
    EXPECT_EQ(tag(server->ask("get_game.php", g()), "error"), "2");
}

INSTANTIATE_TEST_SUITE_P(Stores, Protocol, ::testing::Values("sqlite", "postgres"));

// Takes over the fixture's helpers but tightens the limits so that a few requests reach them. The
// tests of Protocol do not run again under this class.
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
    // The clock stands still during the loop, so nothing refills and the count is exact: 5
    // allowed, 1 already spent, 4 of the 8 polls answered and 4 refused.
    for (int i = 0; i < 8; ++i) refused += server->call("game_check_in.php", g() + el("myid", 0) + el("turn_id", 0) + el("parity", "")).status == 429;
    EXPECT_EQ(refused, 4);  // a burst of 5, one of them taken by start_game.php
    // Seat 1 is answered although seat 0 has just run dry, because each seat has an allowance of
    // its own.
    EXPECT_EQ(server->call("game_check_in.php", g() + el("myid", 1) + el("turn_id", 0) + el("parity", "")).status, 200);
    // At one request a second, 2 s give seat 0 room for the poll that follows.
    server->clock().advance_ms(2000);
    EXPECT_EQ(server->call("game_check_in.php", g() + el("myid", 0) + el("turn_id", 0) + el("parity", "")).status, 200);

    EXPECT_EQ(server->call("new_game.php", new_game_text("A", "DEV00002")).status, 200);
    EXPECT_EQ(server->call("new_game.php", new_game_text("A", "DEV00003")).status, 200);
    // The fourth new game from this address, counting the one in open_game. At 3 a minute another
    // would take 20 s to earn, and only 2 s have passed. A different device code does not help.
    EXPECT_EQ(server->call("new_game.php", new_game_text("A", "DEV00004")).status, 429);
}

INSTANTIATE_TEST_SUITE_P(Stores, Limits, ::testing::Values("sqlite"));

}  // namespace
