// Coming back to an online game: what the phone keeps to find its game again, the table laid out
// as the game stands on the server (the last table and the moves since, or the deal and the
// arrangements before the first table), and what each phone shows while the other is away.
#include <algorithm>
#include <array>
#include <utility>

#include "online/common/common.h"
#include "online/friends_game.h"
#include "online/server_call.h"

namespace valcor {

namespace {

using SeatZones = std::array<std::vector<int>, 9>;  // deck, pile, cleared, seat 0's three, seat 1's three

// The online deal from the end of the deck: face-down, face-up and hand groups, seat 0 first.
SeatZones dealt_by_seat(std::vector<int> deck) {
    SeatZones zones;
    for (std::size_t zone : {5u, 8u, 4u, 7u, 3u, 6u})
        for (int i = 0; i < 3 && !deck.empty(); ++i) {
            zones[zone].push_back(deck.back());
            deck.pop_back();
        }
    zones[0] = std::move(deck);
    return zones;
}

bool each_card_once(const SeatZones& zones) {
    bool seen[card_count] = {};
    std::size_t count = 0;
    for (const auto& zone : zones)
        for (int id : zone) {
            if (id < 0 || id >= card_count || seen[id]) return false;
            seen[id] = true;
            ++count;
        }
    return count == card_count;
}

}  // namespace

bool FriendsGame::returning() const {
    const std::string record = settings().get_text(rejoin_key);
    return !record.empty() && Common::get_xml_int(record, "game_id") == game_id &&
           Common::get_xml_int(record, "my_id") == my_id;
}

void FriendsGame::remember_game() {
    const std::string opponent_record = settings().get_text("opponent");
    settings().set_text(rejoin_key, Common::element("game_id", game_id) + Common::element("my_id", my_id) +
                                        Common::element("game_code", settings().get_text("game_code")) +
                                        Common::element("opponent", opponent_record));
    settings().flush();
}

void FriendsGame::forget_game() {
    if (ReconnectNotice) ReconnectNotice->visible = false;
    if (!settings().has(rejoin_key)) return;
    settings().remove(rejoin_key);
    settings().flush();
}

Task FriendsGame::Rejoin_Game() {
    set_directions("Back to the game...");
    const std::string url = request("rejoin_game.php", Common::element("game_id", game_id) +
                                                           Common::element("my_id", my_id));
    const HttpResponse response = co_await deliver(url);
    if (!response.ok) co_return;
    log(response.body.substr(0, 2000));
    const auto reply = online::read_rejoin(response.body);
    if (!reply) {
        log("rejoin_game.php reply dropped: not well formed");
        show_error("Sorry, an error occurred connecting to the server. Please try again later.");
        co_return;
    }
    if (reply->error != "0") {
        // The server no longer holds the game: there is nothing to come back to.
        game_over = true;
        forget_game();
        set_directions("");
        show_error("This game has ended...\nThe server no longer holds it.");
        co_return;
    }
    apply_rejoin(*reply);
    start_task(Check_In());
    if (!reply->moves.empty() && !game_over) start_task(replay_since(reply->moves));
}

void FriendsGame::apply_rejoin(const online::RejoinReply& reply) {
    pickup_on = reply.pickup_on;
    sevens_on = reply.sevens_on;
    const std::size_t own = my_id == 0 ? 3 : 6, other = my_id == 0 ? 6 : 3;
    SeatZones zones = reply.has_table ? reply.table.zones : dealt_by_seat(reply.deck);
    if (!reply.has_table && reply.rearranged >= 1) {
        zones[own] = reply.own_hand;
        zones[own + 1] = reply.own_fu;
        zones[own + 2] = reply.own_fd;
    }
    if (!reply.has_table && reply.rearranged == 2) {
        zones[other] = reply.opponent_hand;
        zones[other + 1] = reply.opponent_fu;
        zones[other + 2] = reply.opponent_fd;
    }
    if (!each_card_once(zones)) {
        log("rejoin_game.php: the tables given are not the 52 cards once each; dealt afresh");
        zones = dealt_by_seat(reply.deck);
    }
    online::SyncReply table;
    table.error = "0";
    table.zones = zones;
    handle_sync(table);
    // The layout puts the hand in its rows only after a deal; this table was never dealt.
    if (state == 0) sort_hand();
    update_hand_count();
    dealt_ = true;
    set_directions("");

    if (reply.status == "9") {
        stop_clock();
        game_over = true;
        forget_game();
        show_error("Player left game...\nSorry, a player has left, the game cannot continue...");
        return;
    }
    if (reply.status == "0") {
        // The game ended while this phone was away: the last table is the winner's final one.
        game_over = true;
        forget_game();
        const bool won = Playerhand.empty() && PlayerFU.empty() && PlayerFD.empty();
        state = won ? 7 : 8;
        set_directions(won ? "YOU WIN!!!" : "Sorry, " + opponent + " Won :(");
        highlight_player_turn(won ? 0 : 1);
        pickupButton->visible = false;
        start_task(show_ad());
        return;
    }
    if (reply.rearranged == 0) {
        // The rearranging goes on with the time its clock had left (the deal took the first seconds).
        clock_spent_ = std::max(0, reply.clock_age - static_cast<int>(239 * delay + 0.75f));
        player_rearrange_cards();
        return;
    }
    if (reply.rearranged == 1) {
        state = 1;
        rearrange_sent_ = true;
        continueButton->visible = false;
        set_directions("Waiting for " + opponent + " to rearrange...");
        start_task(wait_for_rearrange());
        return;
    }
    players_rearranged = true;
    turn = reply.turn;
    turn_id = reply.turn_id;
    const bool opening = !reply.has_table && reply.last_ender < 0;
    const bool mine = turn == my_id;
    clock_spent_ = reply.clock_age;
    if (reply.ending && mine) {
        // The table was sent: only the hand-over is left to do.
        state = 4;
        highlight_player_turn(0);
        next_turn();
    } else if (opening) {
        state = mine ? 2 : 3;
        highlight_player_turn(mine ? 0 : 1);
        mine ? user_discard_lowest() : opponent_discard_lowest();
    } else if (mine && reply.moves.empty()) {
        player_turn();
    } else if (mine) {
        state = 4;
        highlight_player_turn(0);
    } else {
        opponent_turn();
    }
}

// The moves since the last table, in order: the friend's as any of his moves, the user's own
// through the same tasks as when he made them (they are not reported again), so the turn goes on
// from where he left it.
Task FriendsGame::replay_since(std::vector<online::ReportedMove> moves) {
    for (const online::ReportedMove& move : moves) {
        if (game_over) break;
        if (move.seat != my_id) {
            const Move::Kind kind = move.kind == online::ReportedMove::Discard ? Move::Discard
                                    : move.kind == online::ReportedMove::Pickup ? Move::Pickup
                                                                                 : Move::PickupFaceDown;
            replay({kind, move.cards});
            continue;
        }
        co_await until([this] { return replay_queue_.empty() && !replaying_ && !move_running(); });
        co_await replay_own(move);
    }
    clock_spent_ = 0;
}

Task FriendsGame::replay_own(online::ReportedMove move) {
    stop_clock();
    replaying_own_ = true;
    if (move.kind == online::ReportedMove::Discard) {
        const Zone& from = Playerhand.empty() ? PlayerFU : Playerhand;
        const bool held = std::all_of(move.cards.begin(), move.cards.end(),
                                      [&](int id) { return contains(from, &Cards[id]); });
        if (held) {
            lower_selection();
            selected_card.clear();
            for (int id : move.cards) selected_card.push_back(&Cards[id]);
            discardButton->visible = false;
            co_await DiscardCard(0);
        } else {
            log("own reported discard not replayed: " + Common::Card_List_CSV(move.cards));
        }
    } else if (move.kind == online::ReportedMove::Pickup) {
        waiting_for_pickup = true;
        co_await pick_up_pile(0);
    } else if (Card& card = Cards[move.cards.front()];
               contains(PlayerFD, &card) && Playerhand.empty() && PlayerFU.empty()) {
        turn_over_face_down(card);
    }
    replaying_own_ = false;
}

// The friend's silence, as the poll's last answer tells it.
void FriendsGame::show_connection(const online::CheckInReply& reply) {
    last_reply_at_ = platform().clock.now();
    friend_away_notice_.clear();
    if (reply.away >= 3 && reply.leave_after > 0) {
        const int left = std::max(0, reply.leave_after - reply.away);
        friend_away_notice_ = opponent + " is reconnecting...\nThe game waits " + std::to_string(left) + " more seconds";
    }
}

// Each frame: this phone's own lost connection (no answer for a while, whether the requests fail or
// hang), else the friend's silence; nothing once the game is over.
void FriendsGame::update_connection_notice() {
    if (!ReconnectNotice) return;
    const bool cut_off = platform().clock.now() - last_reply_at_ >= reconnecting_after_seconds;
    const std::string notice = game_over ? "" : cut_off ? "Reconnecting..." : friend_away_notice_;
    ReconnectNotice->visible = !notice.empty();
    ReconnectNotice->text->text = notice;
    // Over the directions line, in the gap between the middle cards and the user's: every card and
    // button stays in sight, on every screen shape.
    ReconnectNotice->set_world_position(userDirections->world_position());
    ReconnectNotice->scale = userDirections->world_scale();
}

}  // namespace valcor
