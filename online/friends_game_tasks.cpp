// The online table's tasks: its reports to the server, the polls, the replay of the friend's moves,
// the comparison and repair of the two tables, and the moves themselves.
#include <algorithm>

#include "online/common/common.h"
#include "online/friends_game.h"
#include "online/server_call.h"

namespace valcor {

namespace {
std::string cards_csv(const Zone& zone) { return Common::Card_List_CSV(ids(zone)); }
}  // namespace

std::string FriendsGame::request(const std::string& endpoint, const std::string& text) const {
    const std::string url = online::address(platform(), endpoint, text);
    log(url);
    return url;
}

TaskOf<HttpResponse> FriendsGame::deliver(std::string url, bool past_the_end) {
    for (;;) {
        HttpResponse response = co_await online::fetch_for_table(platform(), url);
        if (response.ok) co_return response;
        log("no reply, sending again: " + response.error);
        co_await wait(0.5);
        if (game_over && !past_the_end) co_return response;
    }
}

// --- the game and the deal ---------------------------------------------------------------------------

Task FriendsGame::Get_Game() {
    const std::string url = request("get_game.php", Common::element("game_id", game_id));
    // Without the deck there is no game: a lost request is sent again.
    const HttpResponse response = co_await deliver(url);
    if (!response.ok) co_return;
    log(response.body.substr(0, 1000));
    const auto reply = online::read_game(response.body);
    if (!reply) {
        log("get_game.php reply dropped: not well formed");
        co_return;
    }
    if (reply->error != "0") {
        show_error("Sorry, an error occurred connecting to the server. Please try again later.");
        co_return;
    }
    update_game(*reply);
}

Task FriendsGame::Deal() {
    play_sound("ShuffleSound");
    co_await wait(0.5);
    co_await deal_cards(my_id == 0);
    co_await wait(0.25);
    player_rearrange_cards();
    size_objects();
}

// --- the poll and the replay ---------------------------------------------------------------------------

Task FriendsGame::Check_In() {
    while (!game_over) {
        const std::string parity = my_parity();
        const std::string url = online::address(platform(), "game_check_in.php",
                                                Common::element("game_id", game_id) + Common::element("myid", my_id) +
                                                    Common::element("turn_id", turn_id) +
                                                    Common::element("parity", parity));
        const HttpResponse response = co_await online::fetch_for_table(platform(), url);
        if (!response.ok) {
            log("game_check_in.php failed: " + response.error);
        } else if (const auto reply = online::read_check_in(response.body); !reply) {
            log("game_check_in.php reply dropped: not well formed: " + response.body.substr(0, 300));
        } else if (reply->error == "0") {
            handle_response(*reply);
        }
        co_await wait(0.5);
    }
}

void FriendsGame::replay(Move move) {
    replay_queue_.push_back(std::move(move));
    if (!replaying_) start_task(Replay_Moves());
}

// The friend's moves are replayed one after the other, in the order they were reported: a move
// that arrives while the last one still flies waits for it.
Task FriendsGame::Replay_Moves() {
    replaying_ = true;
    while (!replay_queue_.empty()) {
        // Moves made after the opening wait until this phone has taken the friend's arrangement.
        co_await until([this] { return !move_running() && players_rearranged; });
        // After the end the winner's final table replaces everything at once.
        if (replay_queue_.empty() || game_over) break;
        const Move move = replay_queue_.front();
        replay_queue_.pop_front();
        if (move.kind == Move::Discard) {
            if (!opponent_can_throw(move.cards)) {
                log("reported discard dropped: not cards the opponent can throw: " + Common::Card_List_CSV(move.cards));
                continue;
            }
            set_directions(opponent + " is discarding...");
            selected_card.clear();
            for (int id : move.cards) selected_card.push_back(&Cards[id]);
            co_await DiscardCard(1);
        } else if (move.kind == Move::Pickup) {
            set_directions(opponent + " picked up the pile...");
            waiting_for_pickup = true;
            co_await pick_up_pile(1);
        } else {
            Card& card = Cards[move.cards.front()];
            if (!contains(OpponentFD, &card)) {
                log("reported face-down card dropped: " + std::to_string(card.id) + " is not face down before the opponent");
                continue;
            }
            ++moves_started_;
            set_directions(opponent + " picks up a face down card");
            Opponenthand.push_back(&card);
            remove_card(OpponentFD, &card);
            update_hand_count();
            size_objects();
        }
    }
    replaying_ = false;
}

bool FriendsGame::opponent_can_throw(const std::vector<int>& thrown) const {
    if (thrown.empty() || thrown.size() > 4) return false;
    const int value = Cards[thrown.front()].value;
    for (int id : thrown) {
        const Card* card = &Cards[id];
        if (card->value != value || contains(cards_moving, card)) return false;
        if (!contains(Opponenthand, card) && !contains(OpponentFU, card)) return false;
    }
    return true;
}

// --- the user's reports ----------------------------------------------------------------------------------

Task FriendsGame::Send_Discard() {
    const std::string url = request("send_discard.php", Common::element("game_id", game_id) +
                                                            Common::element("my_id", my_id) +
                                                            Common::element("turn_id", turn_id) +
                                                            Common::element("cards", cards_csv(selected_card)));
    start_task(DiscardCard(0));
    const HttpResponse response = co_await online::fetch_for_table(platform(), url);
    if (!response.ok) log("send_discard.php failed: " + response.error);
}

Task FriendsGame::Send_Pickup() {
    const std::string url = request("send_pickup.php", Common::element("game_id", game_id) +
                                                           Common::element("my_id", my_id) +
                                                           Common::element("turn_id", turn_id));
    const HttpResponse response = co_await online::fetch_for_table(platform(), url);
    if (!response.ok) log("send_pickup.php failed: " + response.error);
}

Task FriendsGame::Send_Pickup_FD(int fd) {
    const std::string url = request("send_pickup_fd.php", Common::element("game_id", game_id) +
                                                              Common::element("my_id", my_id) +
                                                              Common::element("turn_id", turn_id) +
                                                              Common::element("card", fd));
    const HttpResponse response = co_await online::fetch_for_table(platform(), url);
    if (!response.ok) log("send_pickup_fd.php failed: " + response.error);
}

Task FriendsGame::Set_Game_Over() {
    // The last move may have been lost on its way: the final table goes up first, so that the
    // friend's phone can end with the same table as this one.
    auto uploaded = std::make_shared<bool>(false);
    start_task(upload_table(uploaded));
    const bool* upload_done = uploaded.get();
    co_await until([upload_done] { return *upload_done; });
    // The friend's phone learns of the end only from this: it is sent until it arrives.
    const std::string url = request("set_game_over.php", Common::element("game_id", game_id));
    for (;;) {
        const HttpResponse response = co_await online::fetch_for_table(platform(), url);
        if (response.ok) break;
        log("set_game_over.php failed, sending again: " + response.error);
        co_await wait(0.5);
    }
}

// --- handing the turn over -----------------------------------------------------------------------------------

Task FriendsGame::Set_Next_Turn() {
    const int handed_from = turn_id;
    co_await wait(0.25);
    // The friend's phone repairs its table from this upload, so the turn is handed over only once
    // the server holds it.
    auto uploaded = std::make_shared<bool>(false);
    start_task(upload_table(uploaded));
    co_await wait(0.25);
    const bool* upload_done = uploaded.get();
    co_await until([this, upload_done] { return *upload_done || game_over; });
    // The friend compares its table with the fingerprint reported last: this one is of the table
    // just uploaded, so that a fingerprint taken before the last move cannot match a table without it.
    const std::string parity_url = online::address(platform(), "get_turn.php",
                                                   Common::element("game_id", game_id) + Common::element("myid", my_id) +
                                                       Common::element("parity", my_parity()));
    co_await deliver(parity_url);
    const std::string url = request("next_turn.php", Common::element("game_id", game_id) +
                                                         Common::element("my_id", my_id) +
                                                         Common::element("turn", turn != 1 ? 1 : 0));
    // A hand-over whose reply is lost may have reached the server all the same: sent again after the
    // friend has moved, it would take the turn back from him. Only this hand-over moves the server's
    // turn number past this turn's, so the poll tells whether it arrived.
    HttpResponse response;
    bool arrived = false;
    for (;;) {
        response = co_await online::fetch_for_table(platform(), url);
        if (response.ok || game_over) break;
        log("no reply to next_turn.php: " + response.error);
        // The second answer after the loss was asked for after it.
        const std::uint64_t polls = check_ins_;
        co_await until([this, polls] { return check_ins_ >= polls + 2 || game_over; });
        if (server_turn_id_ > handed_from) {
            arrived = true;
            break;
        }
    }
    if (arrived) {
        log("next_turn.php arrived, as the poll shows");
        turn_id = handed_from + 1;
        turn = 1 - my_id;
        opponent_turn();
    } else if (response.ok) {
        log(response.body);
        if (const auto reply = online::read_set_turn(response.body)) {
            handle_set_turn(*reply);
        } else {
            // The server has the turn all the same: this table waits for the friend.
            log("next_turn.php reply dropped: not well formed");
            turn = 1 - my_id;
            opponent_turn();
        }
    }
    co_await wait(0.25);
    ending_turn_ = false;
}

Task FriendsGame::Get_Next_Turn() {
    const std::string url = online::address(platform(), "get_turn.php",
                                            Common::element("game_id", game_id) + Common::element("myid", my_id) +
                                                Common::element("parity", my_parity()));
    const HttpResponse response = co_await online::fetch_for_table(platform(), url);
    if (!response.ok) {
        log("get_turn.php failed: " + response.error);
        co_return;
    }
    const auto reply = online::read_turn(response.body);
    if (!reply) {
        log("get_turn.php reply dropped: not well formed: " + response.body.substr(0, 300));
        co_return;
    }
    handle_next_turn(*reply);
}

Task FriendsGame::wait_for_next_turn() {
    if (wait_running) co_return;
    wait_running = true;
    ++wait_count;
    co_await wait(0.5);
    wait_running = false;
    --wait_count;
    start_task(Get_Next_Turn());
}

// --- comparing and repairing the tables ------------------------------------------------------------------------

void FriendsGame::remove_repeats() {
    for (Zone* zone : play_zones()) {
        Zone kept;
        for (Card* card : *zone)
            if (!contains(kept, card)) kept.push_back(card);
        *zone = std::move(kept);
    }
}

std::string FriendsGame::my_parity() {
    remove_repeats();
    const bool host = my_id == 0;
    const Zone* seat0[3] = {host ? &Playerhand : &Opponenthand, host ? &PlayerFU : &OpponentFU,
                            host ? &PlayerFD : &OpponentFD};
    const Zone* seat1[3] = {host ? &Opponenthand : &Playerhand, host ? &OpponentFU : &PlayerFU,
                            host ? &OpponentFD : &PlayerFD};
    std::string text = cards_csv(Deck) + cards_csv(Pile);
    for (const Zone* zone : seat0) text += cards_csv(*zone);
    for (const Zone* zone : seat1) text += cards_csv(*zone);
    return Common::tamber_encode(text, 8);
}

Task FriendsGame::upload_table(std::shared_ptr<bool> done) {
    remove_repeats();
    const std::string own = "player" + std::to_string(my_id), other = "player" + std::to_string(1 - my_id);
    const std::string text = Common::element("game_id", game_id) + Common::element("myid", my_id) +
                             Common::element("deck", cards_csv(Deck)) + Common::element("pile", cards_csv(Pile)) +
                             Common::element("cleared", cards_csv(Cleared)) +
                             Common::element(own + "_hand", cards_csv(Playerhand)) +
                             Common::element(own + "_fu", cards_csv(PlayerFU)) +
                             Common::element(own + "_fd", cards_csv(PlayerFD)) +
                             Common::element(other + "_hand", cards_csv(Opponenthand)) +
                             Common::element(other + "_fu", cards_csv(OpponentFU)) +
                             Common::element(other + "_fd", cards_csv(OpponentFD));
    const std::string url = request("update_cards.php", text);
    // Started after the end, it is the final table the friend's phone ends with.
    const HttpResponse response = co_await deliver(url, game_over);
    if (!response.ok) log("update_cards.php failed: " + response.error);
    if (done) *done = true;
}

Task FriendsGame::Request_Sync() { return download_table(false); }

Task FriendsGame::download_table(bool final_table) {
    // The final table is the only news of the last moves once the game is over (the poll has
    // stopped): it is asked for until it is applied.
    for (;;) {
        const bool applied = co_await try_download_table(final_table);
        if (applied || !final_table) co_return;
        co_await wait(0.5);
    }
}

TaskOf<bool> FriendsGame::try_download_table(bool final_table) {
    // The download is asked for between moves and applied at once: a table fetched before a move
    // and applied after it would undo that move.
    co_await until([this, final_table] { return !move_running() && (!final_table || !replaying_); });
    const std::uint64_t moves_before = moves_started_;
    const int turn_before = turn_id;
    const std::string url = request("request_sync.php", Common::element("game_id", game_id));
    const HttpResponse response = co_await online::fetch_for_table(platform(), url);
    if (!response.ok) {
        log("request_sync.php failed: " + response.error);
        co_return false;
    }
    log(response.body);
    const auto reply = online::read_sync(response.body);
    if (!reply) {
        log("request_sync.php reply dropped: not the 52 cards once each");
        co_return false;
    }
    if (reply->error != "0") co_return false;
    if (moves_started_ != moves_before || turn_id != turn_before || move_running()) {
        log("request_sync.php reply dropped: the table moved while it came");
        co_return false;
    }
    if (game_over && !final_table) co_return true;
    replay_queue_.clear();
    handle_sync(*reply);
    if (final_table && state == 8) set_directions("Sorry, " + opponent + " Won :(");
    co_return true;
}

void FriendsGame::handle_sync(const online::SyncReply& reply) {
    const auto fill = [&](Zone& zone, const std::vector<int>& list) {
        zone.clear();
        for (int id : list) zone.push_back(&Cards[id]);
    };
    const std::size_t mine = 3 + 3 * static_cast<std::size_t>(my_id), theirs = 3 + 3 * static_cast<std::size_t>(1 - my_id);
    for (Card* card : selected_card) card->unHighlight();
    selected_card.clear();
    fill(Deck, reply.zones[0]);
    remove_repeats();
    sort_deck();
    fill(Pile, reply.zones[1]);
    sort_pile();
    fill(Cleared, reply.zones[2]);
    for (Card* card : Cleared) card->node->visible = false;
    for (Zone* zone : {&Deck, &Pile}) for (Card* card : *zone) card->node->visible = true;
    fill(Playerhand, reply.zones[mine]);
    fill(PlayerFU, reply.zones[mine + 1]);
    fill(PlayerFD, reply.zones[mine + 2]);
    fill(Opponenthand, reply.zones[theirs]);
    fill(OpponentFU, reply.zones[theirs + 1]);
    fill(OpponentFD, reply.zones[theirs + 2]);
    const std::pair<Zone*, Node*> zones[] = {{&Playerhand, PlayerCardsArea}, {&PlayerFU, PlayerValcorArea},
                                             {&PlayerFD, PlayerValcorArea},  {&Opponenthand, OpponentCardsArea},
                                             {&OpponentFU, OpponentValcorArea}, {&OpponentFD, OpponentValcorArea}};
    for (const auto& [zone, area] : zones)
        for (Card* card : *zone) {
            card->node->visible = true;
            // A card from another area is placed afresh by its row's layout.
            if (card->node->parent() != area) card->node->set_parent(*Middle);
        }
    // Every zone is laid out again, so that no card stays drawn where it was before the download.
    size_objects();
    sort_playerfaceup();
    sort_playerfacedown();
    sort_opponenthand();
    // Cards placed afresh join their row in this order: each face-up card goes back over its face-down one.
    for (Zone* face_up : {&PlayerFU, &OpponentFU})
        for (Card* card : *face_up) card->node->set_as_last_sibling();
}

// --- the rearranging -------------------------------------------------------------------------------------------------

Task FriendsGame::Send_Rearrange() {
    const std::string url = request("send_rearrange.php", Common::element("game_id", game_id) +
                                                              Common::element("my_id", my_id) +
                                                              Common::element("deck", cards_csv(Deck)) +
                                                              Common::element("fu", cards_csv(PlayerFU)) +
                                                              Common::element("fd", cards_csv(PlayerFD)) +
                                                              Common::element("hand", cards_csv(Playerhand)));
    // The friend waits for this arrangement without limit: a lost one is sent again.
    co_await deliver(url);
    wait_running = false;
    start_task(wait_for_rearrange());
}

Task FriendsGame::wait_for_rearrange() {
    if (wait_running) co_return;
    wait_running = true;
    ++wait_count;
    while (!players_rearranged && !game_over) {
        start_task(Check_Rearrange());
        co_await wait(0.5);
    }
    wait_running = false;
    --wait_count;
}

Task FriendsGame::Check_Rearrange() {
    const std::string url = online::address(platform(), "check_rearrange.php",
                                            Common::element("game_id", game_id) + Common::element("my_id", my_id));
    const HttpResponse response = co_await online::fetch_for_table(platform(), url);
    if (!response.ok) {
        log("check_rearrange.php failed: " + response.error);
        co_return;
    }
    const auto reply = online::read_rearrange(response.body);
    if (!reply) {
        log("check_rearrange.php reply dropped: not well formed: " + response.body.substr(0, 300));
        co_return;
    }
    if (reply->error != "0" || reply->players_ready != 2 || players_rearranged) co_return;
    // The arrangement must be the opponent's own cards, each once, and name who opens.
    std::vector<int> before;
    for (const Zone* zone : {&Opponenthand, &OpponentFU, &OpponentFD})
        for (const Card* card : *zone) before.push_back(card->id);
    const auto keep = [](const std::vector<int>& given, const Zone& zone) {
        return given.empty() ? ids(zone) : given;
    };
    std::vector<int> after = keep(reply->hand, Opponenthand);
    const auto fu = keep(reply->fu, OpponentFU), fd = keep(reply->fd, OpponentFD);
    after.insert(after.end(), fu.begin(), fu.end());
    after.insert(after.end(), fd.begin(), fd.end());
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    if (before != after || (reply->first_turn != 0 && reply->first_turn != 1)) {
        log("check_rearrange.php reply dropped: not the opponent's cards: " + response.body.substr(0, 300));
        co_return;
    }
    players_rearranged = true;
    handle_rearrange(*reply);
}

// --- the moves --------------------------------------------------------------------------------------------------------

Task FriendsGame::DiscardCard(int player) {
    ++moves_started_;
    // The user's throw goes through the model, whose events tell what follows it. The friend's
    // throw is replayed as the server reported it: what follows is the friend's phone's to show.
    valcor::Table table = model_table();
    const Events events = player == 0 ? apply(table, 0, selection_move()) : Events{};
    co_await throw_and_draw(player);
    if (player == 0) just_this_card = false;  // an offer the throw took up is over
    if (you_win()) {
        start_task(show_ad());
    } else {
        const PileEffect effect = pile_effect(Pile);
        co_await apply_pile_effect(effect);
        // Only the user's own plain throw goes on here: the friend's phone hands its own turn over
        // (a replayed throw ends no turn here), and its empty hand is its own to handle.
        if (effect == PileEffect::None && player == 0 && !no_more_cards(player)) {
            const Event* offer = std::find_if(events.begin(), events.end(),
                                              [](const Event& event) { return event.kind == EventKind::Offer; });
            offer != events.end() ? offer_cards(*offer) : next_turn();
        }
    }
    finish_discard();
}

Task FriendsGame::pick_up_pile(int player) {
    if (player == 0 && !my_move_allowed()) co_return;
    if (player == 0) stop_clock();
    if (!waiting_for_pickup && !(pickup_on && pickupButton->visible)) co_return;
    if (pickup_running_) co_return;
    pickup_running_ = true;
    ++moves_started_;
    waiting_for_pickup = false;
    pickupButton->visible = false;
    if (player == 0) {
        if (!replaying_own_) start_task(Send_Pickup());
        co_await wait(0.25);
    }
    co_await wait(0.25);
    take_pile(player);
    co_await wait(0.25);
    discardButton->visible = false;
    pickupButton->visible = false;
    pickup_running_ = false;
    if (player == 0) next_turn();
}

}  // namespace valcor
