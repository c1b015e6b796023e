// The server follows each game's table: moves from the wrong seat, with cards the seat does not hold
// or against the rules are refused and relayed to nobody, while honest phones, whatever is lost on
// the way, are never refused.
#include <gtest/gtest.h>

#include "core/game_model.h"
#include "server/game.h"
#include "server/move_checks.h"
#include "tests/server/protocol_game.h"
#include "tests/server/server_harness.h"

using valcor::CardList;
using valcor::Common;
using valcor::Move;
using valcor::Table;
using namespace valcor::test;

namespace {

std::string tag(const std::string& reply, const std::string& name) { return Common::get_xml_data(reply, name); }
int num(const std::string& reply, const std::string& name) { return Common::get_xml_int(reply, name); }
std::string csv(const CardList& list) { return Common::Card_List_CSV(list.to_vector()); }
int card(int value, int suit) { return value - 2 + 13 * suit; }

class MoveChecks : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        if (!TestDatabase::available(GetParam())) GTEST_SKIP() << "VALCOR_TEST_PG_URL is not set";
        database = std::make_unique<TestDatabase>(GetParam());
        server = std::make_unique<ServerHarness>(database->db());
    }
    int open_game(const std::string& device = "HOST0001") {
        std::string reply = server->ask("new_game.php", el("version", 2) + el("player_name", "Host") + el("avatar_id", 4) +
                                                            el("device_code", device) + el("pickup_on", 0) + el("sevens_on", 0));
        const int id = num(reply, "game_id");
        server->ask("join_game.php", el("version", 1) + el("game_code", tag(reply, "game_code")) + el("player_name", "Guest") +
                                         el("avatar_id", 5) + el("device_code", "G" + device.substr(1)));
        server->ask("start_game.php", el("game_id", id));
        return id;
    }
    std::unique_ptr<TestDatabase> database;
    std::unique_ptr<ServerHarness> server;
};

// Whole games between honest phones that lose a share of their requests and replies, and leave some
// moves unreported: not one of their requests is refused, and the games end.
TEST_P(MoveChecks, HonestPhonesAreNeverRefusedWhateverIsLost) {
    const int games = GetParam() == "sqlite" ? 60 : 12;
    int ended = 0, turns = 0;
    std::vector<std::string> refused;
    for (int i = 0; i < games; ++i) {
        ProtocolGame game(*server, open_game("HOST" + std::to_string(1000 + i)), 100 + i, i % 3 == 0 ? 0.0 : 0.3);
        ASSERT_TRUE(game.start());
        while (game.play_turn() && game.turns < 1500) {}
        ended += game.winner() >= 0;
        turns += game.turns;
        if (!game.refused.empty()) refused.push_back(game.refused.front());  // the first of a game tells most
    }
    std::printf("%d honest games, %d turns, %d ended, %zu requests refused\n", games, turns, ended, refused.size());
    EXPECT_EQ(ended, games);
    for (size_t i = 0; i < std::min<size_t>(refused.size(), 3); ++i) ADD_FAILURE() << "refused: " << refused[i];
}

// Each attack is refused with error 5 and a reason, changes nothing, and reaches nobody.
TEST_P(MoveChecks, MovesTheTableDoesNotAllowAreRefusedAndRelayedToNobody) {
    const int id = open_game();
    const std::string g = el("game_id", id);
    ProtocolGame honest(*server, id, 1);
    ASSERT_TRUE(honest.start());
    const Table& t = honest.table();
    const int opener = t.seat_to_move(), other = 1 - opener;
    const int lowest = valcor::get_lowest_greater_than_or_equal_to(t.hand[opener], 3, t.Pile, false);
    int higher = -1;  // a hand card that is not of the lowest value
    for (int id_ : t.hand[opener])
        if (valcor::card_value_of(id_) != valcor::card_value_of(lowest)) higher = id_;
    CardList upload_hand = t.hand[opener];
    upload_hand.push_back(t.Deck.back());  // a card taken from the deck
    const auto upload = [&](int seat, const CardList& own_hand) {
        const std::string own = "player" + std::to_string(seat), theirs = "player" + std::to_string(1 - seat);
        CardList deck = t.Deck;
        if (own_hand.size() > t.hand[seat].size()) deck.pop_back();
        return g + el("myid", seat) + el("deck", csv(deck)) + el("pile", "") + el("cleared", "") +
               el(own + "_hand", csv(own_hand)) + el(own + "_fu", csv(t.faceup[seat])) +
               el(own + "_fd", csv(t.facedown[seat])) + el(theirs + "_hand", csv(t.hand[1 - seat])) +
               el(theirs + "_fu", csv(t.faceup[1 - seat])) + el(theirs + "_fd", csv(t.facedown[1 - seat]));
    };
    const auto by = [&](int seat) { return g + el("my_id", seat) + el("turn_id", 1); };
    struct Attack {
        const char* what;
        const char* endpoint;
        std::string text;
        const char* why;
    };
    std::vector<Attack> attacks = {
        {"a discard from the seat not to move", "send_discard.php", by(other) + el("cards", t.hand[other][0]), "not your turn"},
        {"a pick-up from the seat not to move", "send_pickup.php", by(other), "not your turn"},
        {"the other seat's card", "send_discard.php", by(opener) + el("cards", t.hand[other][0]), "cards not held"},
        {"a card still in the deck", "send_discard.php", by(opener) + el("cards", t.Deck[0]), "cards not held"},
        {"a face-down card as if in the hand", "send_discard.php", by(opener) + el("cards", t.facedown[opener][0]),
         "cards not held"},
        {"a face-down card turned over with cards in hand", "send_pickup_fd.php",
         by(opener) + el("card", t.facedown[opener][0]), "against the rules"},
        {"picking up an empty pile", "send_pickup.php", by(opener), "against the rules"},
        {"the hand-over from the seat not to move", "next_turn.php", g + el("my_id", other) + el("turn", other),
         "not your turn"},
        {"the hand-over before the opening throw", "next_turn.php", g + el("my_id", opener) + el("turn", other),
         "the turn is not over"},
        {"a table from the seat not to move", "update_cards.php", upload(other, t.hand[other]), "not your turn"},
        {"a table with a card taken from the deck", "update_cards.php", upload(opener, upload_hand),
         "the table does not follow from the moves"},
        {"the end of a game nobody has won", "set_game_over.php", g, "nobody has won"},
    };
    if (higher >= 0)
        attacks.push_back({"an opening card that is not the lowest", "send_discard.php", by(opener) + el("cards", higher),
                           "against the rules"});
    for (const Attack& attack : attacks) {
        valcor::HttpResponse response = server->call(attack.endpoint, attack.text);
        EXPECT_EQ(response.status, 409) << attack.what << " hand " << csv(t.hand[opener]) << " pile " << csv(t.Pile) << " deck top " << t.Deck.back();
        EXPECT_EQ(num(response.body, "error"), 5) << attack.what;
        EXPECT_EQ(tag(response.body, "message"), attack.why) << attack.what;
    }
    for (int seat : {0, 1}) {
        std::string poll = server->ask("game_check_in.php", g + el("myid", seat) + el("turn_id", 1) + el("parity", ""));
        EXPECT_EQ(tag(poll, "discard") + tag(poll, "pickup") + tag(poll, "pickup_fd") + tag(poll, "next_turn"), "");
        EXPECT_EQ(tag(poll, "status"), "1");
        EXPECT_EQ(num(poll, "turn_id"), 1);
    }
    EXPECT_NE(tag(server->ask("request_sync.php", g), "error"), "0");
    // The game goes on from where it stood: the honest players finish it without a refusal.
    while (honest.play_turn() && honest.turns < 1500) {}
    EXPECT_GE(honest.winner(), 0);
    EXPECT_EQ(honest.refused, std::vector<std::string>{});
}

// A report that comes after the table holding it (requests overtake one another on the way) is
// neither refused nor relayed: the other phone has the move from the table.
TEST_P(MoveChecks, AReportOvertakenByItsTableIsNeitherRefusedNorRelayed) {
    const int id = open_game();
    const std::string g = el("game_id", id);
    ProtocolGame honest(*server, id, 2);
    ASSERT_TRUE(honest.start());
    Table t = honest.table();
    const int opener = t.seat_to_move(), other = 1 - opener;
    const int lowest = valcor::get_lowest_greater_than_or_equal_to(t.hand[opener], 3, t.Pile, false);
    valcor::apply(t, opener, Move::throw_cards({lowest}));
    if (t.just_this_card()) valcor::apply(t, opener, Move::decline());
    const std::string own = "player" + std::to_string(opener), theirs = "player" + std::to_string(other);
    const std::string upload = g + el("myid", opener) + el("deck", csv(t.Deck)) + el("pile", csv(t.Pile)) + el("cleared", "") +
                               el(own + "_hand", csv(t.hand[opener])) + el(own + "_fu", csv(t.faceup[opener])) +
                               el(own + "_fd", csv(t.facedown[opener])) + el(theirs + "_hand", csv(t.hand[other])) +
                               el(theirs + "_fu", csv(t.faceup[other])) + el(theirs + "_fd", csv(t.facedown[other]));
    ASSERT_EQ(tag(server->ask("update_cards.php", upload), "error"), "0");
    const std::string report = g + el("my_id", opener) + el("turn_id", 1) + el("cards", lowest);
    EXPECT_EQ(server->call("send_discard.php", report).status, 200) << "after the upload of its turn";
    ASSERT_EQ(num(server->ask("next_turn.php", g + el("my_id", opener) + el("turn", other)), "turn_id"), 2);
    EXPECT_EQ(server->call("send_discard.php", report).status, 200) << "after the hand-over";
    std::string poll = server->ask("game_check_in.php", g + el("myid", other) + el("turn_id", 1) + el("parity", ""));
    EXPECT_EQ(tag(poll, "discard"), "");
    EXPECT_NE(tag(poll, "next_turn"), "");
    // The same report with a card the opener still holds is no late report: it is refused.
    EXPECT_EQ(server->call("send_discard.php", g + el("my_id", opener) + el("turn_id", 1) + el("cards", t.hand[opener][0])).status,
              409);
}

// The loser hears that the game is over only with, or after, the winner's last move.
TEST_P(MoveChecks, TheEndIsToldAfterTheLastMove) {
    for (int i = 0; i < 4; ++i) {
        const int id = open_game("HOST" + std::to_string(2000 + i));
        ProtocolGame game(*server, id, 40 + i);
        game.loser_polls_at_the_end = false;
        ASSERT_TRUE(game.start());
        while (game.play_turn() && game.turns < 1500) {}
        ASSERT_GE(game.winner(), 0);
        const int loser = 1 - game.winner();
        int moves = 0;
        std::string status = "1";
        for (int poll = 0; poll < 10 && status != "0"; ++poll) {
            std::string reply = server->ask("game_check_in.php", el("game_id", id) + el("myid", loser) + el("turn_id", 0) +
                                                                     el("parity", ""));
            moves += !tag(reply, "discard").empty() || !tag(reply, "pickup").empty() || !tag(reply, "pickup_fd").empty();
            status = tag(reply, "status");
        }
        EXPECT_EQ(status, "0");
        EXPECT_GE(moves, 1) << "the winning move reached the loser";
        std::string after = server->ask("game_check_in.php", el("game_id", id) + el("myid", loser) + el("turn_id", 0) +
                                                                 el("parity", ""));
        EXPECT_EQ(tag(after, "discard") + tag(after, "pickup") + tag(after, "pickup_fd"), "");
        EXPECT_EQ(tag(after, "status"), "0");
    }
}

INSTANTIATE_TEST_SUITE_P(Stores, MoveChecks, ::testing::Values("sqlite", "postgres"));

// A deck that deals these hands: the card at the end of the deck is dealt first.
std::vector<int> deck_dealing(const std::vector<int>& hand0, const std::vector<int>& hand1) {
    std::vector<int> rest;
    for (int id = 0; id < 52; ++id)
        if (std::find(hand0.begin(), hand0.end(), id) == hand0.end() && std::find(hand1.begin(), hand1.end(), id) == hand1.end())
            rest.push_back(id);
    std::vector<int> dealt(rest.end() - 12, rest.end());  // face-down and face-up cards
    rest.resize(rest.size() - 12);
    std::vector<int> order;  // in dealing order
    order.insert(order.end(), dealt.begin(), dealt.end());
    order.insert(order.end(), hand0.begin(), hand0.end());
    order.insert(order.end(), hand1.begin(), hand1.end());
    rest.insert(rest.end(), order.rbegin(), order.rend());
    return rest;
}

// The seat whose lowest card of 3 or more (other than a 10; failing that a 10, failing that a 2) has
// the lower value opens; a tie goes to the host.
TEST(Opening, TheSeatWithTheLowerOpeningCardOpens) {
    struct Case {
        std::vector<int> hand0, hand1;
        int opener;
        const char* why;
    };
    const Case cases[] = {
        {{card(4, 0), card(11, 0), card(14, 0)}, {card(3, 1), card(9, 1), card(13, 1)}, 1, "a 4 against a 3"},
        {{card(3, 0), card(9, 0), card(9, 2)}, {card(3, 1), card(5, 1), card(6, 1)}, 0, "equal 3s: the host"},
        {{card(10, 0), card(2, 0), card(2, 2)}, {card(14, 1), card(14, 2), card(14, 3)}, 0, "a 10 against an Ace"},
        {{card(2, 0), card(2, 1), card(2, 2)}, {card(10, 1), card(10, 2), card(10, 3)}, 0, "2s against 10s, by value"},
        {{card(9, 0), card(11, 0), card(12, 0)}, {card(7, 1), card(13, 1), card(14, 1)}, 1, "by value, not by id"},
        {{card(10, 0), card(12, 0), card(13, 0)}, {card(11, 1), card(14, 1), card(2, 1)}, 1, "a 10 kept back for a Jack"},
    };
    for (const Case& c : cases) {
        valcor::server::Game game;
        game.follows_moves = true;
        game.deck = deck_dealing(c.hand0, c.hand1);
        for (int seat = 0; seat < 2; ++seat) {
            Table dealt = valcor::new_table(false, false);
            dealt.Deck = CardList(game.deck);
            valcor::deal(dealt);
            EXPECT_EQ(valcor::server::take_arrangement(game, seat, {dealt.Deck.to_vector(), dealt.faceup[seat].to_vector(),
                                                                   dealt.facedown[seat].to_vector(),
                                                                   dealt.hand[seat].to_vector()}),
                      "")
                << c.why;
        }
        EXPECT_EQ(valcor::server::open_play(game), c.opener) << c.why;
    }
}

// An upload's lists are read straight into the table's lists; they must take and refuse exactly
// what the protocol's strict reading does, or an honest phone's upload could be refused.
TEST(CardListText, ReadsExactlyWhatTheStrictReadingTakes) {
    const char* texts[] = {"",          "3",         "0",        "3,17,50",    ",3,,17,",   ",,,",      "51",
                           "52",        "3,3",       "3,17,3",   "-1",         "+3",        " 3",       "3 ",
                           "abc",       "3,x",       "000000051", "0000000051", "1234567890", "99999999", "3,,"};
    for (const char* text : texts) {
        const std::optional<std::vector<int>> strict = Common::read_card_list_strict(text);
        const std::optional<CardList> read = valcor::server::read_card_list(text);
        ASSERT_EQ(read.has_value(), strict.has_value()) << '"' << text << '"';
        if (read) {
            EXPECT_EQ(read->to_vector(), *strict) << '"' << text << '"';
        }
    }
    // Every card once, in a shuffled order, comes back in that order.
    std::vector<int> all(52);
    for (int i = 0; i < 52; ++i) all[static_cast<size_t>(i)] = (i * 19) % 52;
    EXPECT_EQ(valcor::server::read_card_list(Common::Card_List_CSV(all))->to_vector(), all);
}

}  // namespace
