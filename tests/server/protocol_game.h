#pragma once
// One game played through the protocol by two honest phones that the game model stands for: each
// phone keeps its own copy of the table, reports its moves, uploads its table and hands the turn
// over as the online table does, and repairs its copy from the server when the fingerprints differ.
// Requests can be lost on the way, and replies too; what is lost is sent again only where the phone
// sends it again (the table upload, the hand-over), and some moves are not reported at all (the
// clock's automatic discard).
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/game_model.h"
#include "tests/server/server_harness.h"

namespace valcor::test {

class ProtocolGame {
public:
    // Sends one request of a seat (-1: of neither) and gives the server's response.
    using Call = std::function<HttpResponse(int seat, const std::string& endpoint, const std::string& text)>;

    ProtocolGame(Call call, int game_id, std::uint64_t seed, double loss = 0)
        : call_(std::move(call)), game_(game_id), rng_(seed), loss_(loss) {}
    // On the in-process server, whose clock moves on a little with every request: under the per-seat
    // pace, and well within the player timeout.
    ProtocolGame(ServerHarness& server, int game_id, std::uint64_t seed, double loss = 0)
        : ProtocolGame(
              [&server](int, const std::string& endpoint, const std::string& text) {
                  server.clock().advance_ms(60);
                  return server.call(endpoint, text);
              },
              game_id, seed, loss) {}

    // Every request that the server refused, with its reason; an honest game has none.
    std::vector<std::string> refused;
    int turns = 0;
    // After the winning turn the loser does not poll: a test looks at what it is told then.
    bool loser_polls_at_the_end = true;
    // After each turn the other seat polls until it has everything (a test may look first).
    bool other_polls = true;
    // With nothing lost, whether every reported move reached the other seat once, in order, and
    // whether the turn query told the next mover of the new turn and compared the fingerprints.
    bool relayed_as_reported = true;
    bool turn_query_right = true;
    // The arrangement both seats sent, and every move reported, as the poll relays it.
    Table arranged;
    std::vector<std::string> reported;

    // Deals the server's deck on both phones and sends each seat's arrangement as dealt.
    bool start() {
        std::string reply = ask(-1, "get_game.php", g());
        std::optional<std::vector<int>> deck = Common::read_card_list_strict(Common::get_xml_data(reply, "deck"));
        if (!deck || deck->size() != 52) return false;
        Table t = new_table(Common::get_xml_data(reply, "sevens_on") == "1", Common::get_xml_data(reply, "pickup_on") == "1");
        t.computer = {false, false};
        t.Deck = CardList(*deck);
        deal(t, 0);
        phones_ = {t, t};
        arranged = t;
        for (int seat = 0; seat < 2; ++seat) {
            const Table& p = phones_[seat];
            send_until_answered(seat, "send_rearrange.php", g() + el("my_id", seat) + el("deck", csv(p.Deck)) +
                                                          el("fu", csv(p.faceup[seat])) + el("fd", csv(p.facedown[seat])) +
                                                          el("hand", csv(p.hand[seat])));
        }
        reply = ask(0, "check_rearrange.php", g() + el("my_id", 0));
        if (Common::get_xml_int(reply, "players_ready") != 2) return false;
        for (Table& p : phones_) start_play(p);
        turn_id_ = Common::get_xml_int(reply, "turn_id");
        return Common::get_xml_int(reply, "first_turn") == phones_[0].seat_to_move();
    }

    // Plays one turn of the seat to move on its phone; false once the game is over.
    bool play_turn() {
        Table& mine = phones_[0];
        const int seat = mine.seat_to_move();
        if (seat < 0) return false;
        Table& table = phones_[static_cast<size_t>(seat)];
        ++turns;
        reported.clear();
        while (table.seat_to_move() == seat) {
            const Move move = choose(table, seat);
            report(table, seat, move);
            apply(table, seat, move);
        }
        // The end of the turn: the table goes up (sent until it is answered), then the hand-over.
        send_until_answered(seat, "update_cards.php", upload_text(table, seat));
        if (table.over()) {
            send_until_answered(seat, "set_game_over.php", g());
        } else {
            for (;;) {
                const std::string reply = send_losing(seat, "next_turn.php", g() + el("my_id", seat) + el("turn", 1 - seat));
                if (Common::get_xml_int(reply, "turn_id") > turn_id_ || server_turn_id(seat) > turn_id_) break;
            }
            ++turn_id_;
        }
        // The other phone replays what reaches it and, when the fingerprints still differ, takes the
        // server's table: here, the mover's.
        Table& other = phones_[static_cast<size_t>(1 - seat)];
        if (!other_polls || (table.over() && !loser_polls_at_the_end)) return !table.over();
        std::vector<std::string> relayed;
        for (std::string poll = check_in(1 - seat);; poll = check_in(1 - seat)) {
            const std::string move = relayed_move(poll);
            if (move.empty()) break;
            relayed.push_back(move);
        }
        if (loss_ == 0 && relayed != reported) relayed_as_reported = false;
        if (loss_ == 0 && !table.over()) {
            char parity[9];
            std::snprintf(parity, sizeof parity, "%08x", static_cast<unsigned>(turns));
            ask(seat, "game_check_in.php", g() + el("myid", seat) + el("turn_id", turn_id_) + el("parity", parity));
            const auto query = [&](const std::string& mine) {
                return ask(1 - seat, "get_turn.php", g() + el("myid", 1 - seat) + el("parity", mine));
            };
            const std::string differs = query("ffffffff"), same = query(parity);
            turn_query_right = turn_query_right && Common::get_xml_int(differs, "parity_matches") == 1 &&
                               Common::get_xml_int(same, "parity_matches") == 2 &&
                               Common::get_xml_int(same, "turn_matches") == 2 &&
                               Common::get_xml_int(same, "turn") == 1 - seat &&
                               Common::get_xml_int(same, "turn_id") == turn_id_;
        }
        other = table;
        return !table.over();
    }

    int winner() const {
        for (const Table& phone : phones_)
            if (phone.over()) return phone.state == State::UserWon ? 0 : 1;
        return -1;
    }
    const Table& table() const { return phones_[0]; }

    // The move the seat's phone makes: mostly its lowest playable cards, sometimes others, an offer
    // taken or declined, a pick-up when nothing else goes.
    Move choose(const Table& t, int seat) {
        std::uniform_int_distribution<int> percent(0, 99);
        // An offer made during the opening is still held to the opening's lowest-card rule.
        if (t.just_this_card())
            return percent(rng_) < 70 && legal(t, seat, Move::accept()) ? Move::accept() : Move::decline();
        if (t.must_turn_over(seat)) return Move::turn_over(t.facedown[seat][percent(rng_) % t.facedown[seat].size()]);
        std::vector<Move> throws;
        const CardList& row = t.playing_row(seat);
        for (int id : row) {
            CardList all;
            for (int other : row)
                if (card_value_of(other) == card_value_of(id)) all.push_back(other);
            for (const Move& move : {Move::throw_cards({id}), Move::throw_cards(all)})
                if (legal(t, seat, move)) throws.push_back(move);
        }
        if (throws.empty() || (legal(t, seat, Move::pick_up()) && percent(rng_) < 5)) return Move::pick_up();
        const int lowest = get_lowest_greater_than_or_equal_to(row, t.Pile.empty() ? 3 : top_value(t.Pile), t.Pile, t.sevens_on);
        if (lowest >= 0 && percent(rng_) < 60) {
            CardList all;
            for (int other : row)
                if (card_value_of(other) == card_value_of(lowest)) all.push_back(other);
            if (legal(t, seat, Move::throw_cards(all))) return Move::throw_cards(all);
        }
        return throws[static_cast<size_t>(percent(rng_)) % throws.size()];
    }

private:
    std::string g() const { return el("game_id", game_); }
    static std::string csv(const CardList& list) { return Common::Card_List_CSV(list.to_vector()); }

    // The report of a move, as the table sends it: not at all for the clock's automatic discard.
    void report(const Table& t, int seat, const Move& move) {
        const std::string base = g() + el("my_id", seat) + el("turn_id", turn_id_);
        std::uniform_int_distribution<int> percent(0, 99);
        switch (move.kind) {
            case MoveKind::Throw:
                if (loss_ > 0 && percent(rng_) < 5) return;  // played by the clock
                reported.push_back("discard " + csv(move.cards));
                send_losing(seat, "send_discard.php", base + el("cards", csv(move.cards)));
                break;
            case MoveKind::Accept:
                reported.push_back("discard " + csv(t.offer));
                send_losing(seat, "send_discard.php", base + el("cards", csv(t.offer)));
                break;
            case MoveKind::PickUp:
                reported.push_back("pickup");
                send_losing(seat, "send_pickup.php", base);
                break;
            case MoveKind::TurnOver:
                reported.push_back("pickup_fd " + std::to_string(move.cards[0]));
                send_losing(seat, "send_pickup_fd.php", base + el("card", move.cards[0]));
                break;
            default: break;  // declining is the hand-over
        }
    }
    static std::string relayed_move(const std::string& poll) {
        if (!Common::get_xml_data(poll, "discard").empty()) return "discard " + Common::get_xml_data(poll, "discard");
        if (!Common::get_xml_data(poll, "pickup").empty()) return "pickup";
        if (!Common::get_xml_data(poll, "pickup_fd").empty()) return "pickup_fd " + Common::get_xml_data(poll, "pickup_fd");
        return {};
    }

    std::string upload_text(const Table& t, int seat) const {
        const std::string own = "player" + std::to_string(seat), other = "player" + std::to_string(1 - seat);
        return g() + el("myid", seat) + el("deck", csv(t.Deck)) + el("pile", csv(t.Pile)) + el("cleared", csv(t.Cleared)) +
               el(own + "_hand", csv(t.hand[seat])) + el(own + "_fu", csv(t.faceup[seat])) +
               el(own + "_fd", csv(t.facedown[seat])) + el(other + "_hand", csv(t.hand[1 - seat])) +
               el(other + "_fu", csv(t.faceup[1 - seat])) + el(other + "_fd", csv(t.facedown[1 - seat]));
    }

    std::string check_in(int seat) {
        return send_losing(seat, "game_check_in.php", g() + el("myid", seat) + el("turn_id", turn_id_) + el("parity", ""));
    }
    // The turn number as the mover's poll tells it (the poll hands the mover nothing of its own).
    int server_turn_id(int seat) {
        std::string reply;
        while (reply.empty())
            reply = send_losing(seat, "game_check_in.php", g() + el("myid", seat) + el("turn_id", turn_id_) + el("parity", ""));
        return Common::get_xml_int(reply, "turn_id");
    }

    std::string ask(int seat, const std::string& endpoint, const std::string& text) {
        HttpResponse response = call_(seat, endpoint, text);
        if (response.status == 409) refused.push_back(endpoint + " " + text + ": " + response.body);
        return response.ok ? response.body : std::string();
    }
    // Half the losses are of the request, half of the reply: then the server has acted on it.
    std::string send_losing(int seat, const std::string& endpoint, const std::string& text) {
        std::uniform_real_distribution<double> chance(0, 1);
        const double draw = chance(rng_);
        if (draw < loss_ / 2) return {};
        const std::string reply = ask(seat, endpoint, text);
        return draw < loss_ ? std::string() : reply;
    }
    void send_until_answered(int seat, const std::string& endpoint, const std::string& text) {
        for (int tries = 0; tries < 100 && send_losing(seat, endpoint, text).empty(); ++tries) {}
    }

    Call call_;
    int game_;
    std::mt19937_64 rng_;
    double loss_;
    int turn_id_ = 0;
    std::array<Table, 2> phones_;
};

}  // namespace valcor::test
