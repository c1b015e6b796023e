#pragma once
// One game played through the protocol by two honest phones that the game model stands for: each
// phone keeps its own copy of the table, reports its moves, uploads its table and hands the turn
// over as the online table does, and repairs its copy from the server when the fingerprints differ.
// Requests can be lost on the way, and replies too; what is lost is sent again only where the phone
// sends it again (the table upload, the hand-over), and some moves are not reported at all (the
// clock's automatic discard).
#include <random>
#include <string>
#include <vector>

#include "core/game_model.h"
#include "tests/server/server_harness.h"

namespace valcor::test {

class ProtocolGame {
public:
    ProtocolGame(ServerHarness& server, int game_id, std::uint64_t seed, double loss = 0)
        : server_(server), game_(game_id), rng_(seed), loss_(loss) {}

    // Every request that the server refused, with its reason; an honest game has none.
    std::vector<std::string> refused;
    int turns = 0;
    // After the winning turn the loser does not poll: a test looks at what it is told then.
    bool loser_polls_at_the_end = true;

    // Deals the server's deck on both phones and sends each seat's arrangement as dealt.
    bool start() {
        std::string reply = ask("get_game.php", g());
        std::optional<std::vector<int>> deck = Common::read_card_list_strict(Common::get_xml_data(reply, "deck"));
        if (!deck || deck->size() != 52) return false;
        Table t = new_table(Common::get_xml_data(reply, "sevens_on") == "1", Common::get_xml_data(reply, "pickup_on") == "1");
        t.computer = {false, false};
        t.Deck = CardList(*deck);
        deal(t, 0);
        phones_ = {t, t};
        for (int seat = 0; seat < 2; ++seat) {
            const Table& p = phones_[seat];
            send_until_answered("send_rearrange.php", g() + el("my_id", seat) + el("deck", csv(p.Deck)) +
                                                          el("fu", csv(p.faceup[seat])) + el("fd", csv(p.facedown[seat])) +
                                                          el("hand", csv(p.hand[seat])));
        }
        reply = ask("check_rearrange.php", g() + el("my_id", 0));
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
        while (table.seat_to_move() == seat) {
            const Move move = choose(table, seat);
            report(table, seat, move);
            apply(table, seat, move);
        }
        // The end of the turn: the table goes up (sent until it is answered), then the hand-over.
        send_until_answered("update_cards.php", upload_text(table, seat));
        if (table.over()) {
            send_until_answered("set_game_over.php", g());
        } else {
            for (;;) {
                const std::string reply = send_losing("next_turn.php", g() + el("my_id", seat) + el("turn", 1 - seat));
                if (Common::get_xml_int(reply, "turn_id") > turn_id_ || server_turn_id() > turn_id_) break;
            }
            ++turn_id_;
        }
        // The other phone replays what reaches it and, when the fingerprints still differ, takes the
        // server's table: here, the mover's.
        Table& other = phones_[static_cast<size_t>(1 - seat)];
        if (table.over() && !loser_polls_at_the_end) return false;
        for (std::string poll = check_in(1 - seat); !Common::get_xml_data(poll, "discard").empty() ||
                                                    !Common::get_xml_data(poll, "pickup").empty() ||
                                                    !Common::get_xml_data(poll, "pickup_fd").empty();
             poll = check_in(1 - seat)) {
        }
        other = table;
        return !table.over();
    }

    int winner() const { return phones_[0].state == State::UserWon ? 0 : phones_[0].state == State::OpponentWon ? 1 : -1; }
    const Table& table() const { return phones_[0]; }

    // The move the seat's phone makes: mostly its lowest playable cards, sometimes others, an offer
    // taken or declined, a pick-up when nothing else goes.
    Move choose(const Table& t, int seat) {
        std::uniform_int_distribution<int> percent(0, 99);
        if (t.just_this_card()) return percent(rng_) < 70 ? Move::accept() : Move::decline();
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
                send_losing("send_discard.php", base + el("cards", csv(move.cards)));
                break;
            case MoveKind::Accept: send_losing("send_discard.php", base + el("cards", csv(t.offer))); break;
            case MoveKind::PickUp: send_losing("send_pickup.php", base); break;
            case MoveKind::TurnOver: send_losing("send_pickup_fd.php", base + el("card", move.cards[0])); break;
            default: break;  // declining is the hand-over
        }
    }

    std::string upload_text(const Table& t, int seat) const {
        const std::string own = "player" + std::to_string(seat), other = "player" + std::to_string(1 - seat);
        return g() + el("myid", seat) + el("deck", csv(t.Deck)) + el("pile", csv(t.Pile)) + el("cleared", csv(t.Cleared)) +
               el(own + "_hand", csv(t.hand[seat])) + el(own + "_fu", csv(t.faceup[seat])) +
               el(own + "_fd", csv(t.facedown[seat])) + el(other + "_hand", csv(t.hand[1 - seat])) +
               el(other + "_fu", csv(t.faceup[1 - seat])) + el(other + "_fd", csv(t.facedown[1 - seat]));
    }

    std::string check_in(int seat) {
        return send_losing("game_check_in.php", g() + el("myid", seat) + el("turn_id", turn_id_) + el("parity", ""));
    }
    int server_turn_id() {
        std::string reply;
        while (reply.empty()) reply = send_losing("game_check_in.php", g() + el("myid", 0) + el("turn_id", 0) + el("parity", ""));
        return Common::get_xml_int(reply, "turn_id");
    }

    std::string ask(const std::string& endpoint, const std::string& text) {
        server_.clock().advance_ms(60);  // under the per-seat pace, well within the player timeout
        HttpResponse response = server_.call(endpoint, text);
        if (response.status == 409) refused.push_back(endpoint + " " + text + ": " + response.body);
        return response.ok ? response.body : std::string();
    }
    // Half the losses are of the request, half of the reply: then the server has acted on it.
    std::string send_losing(const std::string& endpoint, const std::string& text) {
        std::uniform_real_distribution<double> chance(0, 1);
        const double draw = chance(rng_);
        if (draw < loss_ / 2) return {};
        const std::string reply = ask(endpoint, text);
        return draw < loss_ ? std::string() : reply;
    }
    void send_until_answered(const std::string& endpoint, const std::string& text) {
        for (int tries = 0; tries < 100 && send_losing(endpoint, text).empty(); ++tries) {}
    }

    ServerHarness& server_;
    int game_;
    std::mt19937_64 rng_;
    double loss_;
    int turn_id_ = 0;
    std::array<Table, 2> phones_;
};

}  // namespace valcor::test
