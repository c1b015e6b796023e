/*
 * Runs the user's side of the online table: it deals the deck the server sent, turns taps and
 * expired clocks into moves, and acts on the server's replies. load_game either deals afresh or
 * resumes a remembered game; rearranging, the opening throw and the turns follow, with `state`
 * telling them apart. `turn` and `turn_id` follow the server, and the turn handlers drop an answer
 * that is not newer. Moves run as tasks over many frames, so the entry points first test flags
 * such as `discarding`, `pickup_running_`, `ending_turn_` and `game_over`.
 */
#include "online/friends_game.h"

#include <algorithm>
#include <utility>

#include "core/uniform_pick.h"
#include "online/common/common.h"
#include "online/server_call.h"

namespace valcor {

namespace {
// A seed given by the platform makes the random picks repeatable. Otherwise two draws of the
// random device fill the 64 bits, the first shifted into the upper half and the second into the
// lower.
std::uint64_t seed_of(const Platform& platform) {
    if (platform.seed) return *platform.seed;
    std::random_device device;
    return (static_cast<std::uint64_t>(device()) << 32) ^ device();
}
}  // namespace

// Button names of the scene are tied to methods here; the handlers capture `this`, so they may run
// only while the table exists. ReconnectNotice can be null, which update_connection_notice and
// forget_game test for.
FriendsGame::FriendsGame(Scene& scene, const TableObjects& objects, std::shared_ptr<TableArt> art, Node& error_popup)
    : CardTable(scene, objects, std::move(art)), ErrorPopup(&error_popup),
      ErrorText(error_popup.find("ErrorText")), ReconnectNotice(scene.root().find_descendant("ReconnectNotice")),
      rng_(seed_of(scene.platform())) {
    bind("Discard_Click", [this] { Discard_Click(); });
    bind("pickup_click", [this] { pickup_click(); });
    bind("Continue_Click", [this] { Continue_Click(); });
    bind("play_again", [this] { play_again(); });
    bind("main_menu", [this] { main_menu(); });
    bind("menu_with_ad", [this] { menu_with_ad(); });
    bind("exit_with_ad", [this] { exit_with_ad(); });
}

// Settings come before the game because the tasks load_game starts rely on `delay`, as
// apply_rejoin does when it works out the rearranging time already spent.
void FriendsGame::start() {
    load_settings();
    load_game();
    ads.RequestInterstitial();
}

// handle_back is asked only on a frame where the key was pressed. If no advertisement takes the
// press, it closes an open menu, and only with the menu closed does it leave the table.
void FriendsGame::update() {
    CardTable::update();
    update_connection_notice();
    // An advertisement on screen takes the back key first.
    if (back_pressed() && !ads.handle_back()) {
        if (Menu->visible)
            Menu->visible = false;
        else
            menu_with_ad();
    }
}

void FriendsGame::fields(FieldWriter& out) const {
    out.add("my_id", my_id);
    out.add("opponent_id", opponent_id);
    out.add("game_id", game_id);
    out.add("turn_id", turn_id);
    out.add("turn", turn);
    out.add("game_over", game_over);
    out.add("wait_running", wait_running);
    out.add("wait_count", wait_count);
    out.add("time_left", time_left);
    out.add("waiting_for_player", waiting_for_player);
    out.add("players_rearranged", players_rearranged);
    out.add("pickup_running", pickup_running_);
    out.add("ending_turn", ending_turn_);
    out.add("replaying", replaying_);
    out.add("returning", returning_);
    write_table_fields(out);
}

// --- scene start -----------------------------------------------------------------------------------

void FriendsGame::load_settings() {
    Reset();
    // Only a stored 1 turns the sound on.
    sound_on = settings().get_int("sound_on") == 1;
    card_speed = settings().get_int("card_speed");
    delay = delay_for_speed(card_speed);
}

void FriendsGame::load_game() {
    state = turn_id = time_left = 0;
    waiting_for_player = players_rearranged = game_over = wait_running = false;
    // Any value but 1 becomes seat 0, so `1 - my_id` is always the other seat.
    my_id = settings().get_int("MyID") == 1 ? 1 : 0;
    game_id = settings().get_int("game_id");
    player_name = settings().has("player_name") ? settings().get_text("player_name") : "Player";
    PlayerPanel->find("PlayerName")->text->text = player_name + " (0)";
    const int own_avatar = settings().get_int("avatar_index");
    // Avatar numbers from 99 up are downloaded pictures. A lower number of the user's own leaves
    // the picture in the panel as it is, while the friend's is taken from `art_` below.
    if (own_avatar >= 99)
        start_task(online::DownloadImage(platform(), PlayerPanel->find_path("Avatar/Button/MaskImage/Avatar"),
                                         online::avatar_address(platform(), own_avatar)));

    const std::string record = settings().get_text("opponent");
    opponent = Common::get_xml_data(record, "opponent_name");
    opponent_id = Common::get_xml_int(record, "opponent_id");
    // The seat the lobby saw is the other one in any well-formed record.
    if (opponent_id != 0 && opponent_id != 1) opponent_id = 1 - my_id;
    const int picture = Common::get_xml_int(record, "opponent_avatar");
    Node* image = OpponentPanel->find_path("Avatar/Button/MaskImage/Avatar");
    if (picture < 99)
        image->picture = art_->avatar(picture);
    else
        start_task(online::DownloadImage(platform(), image, online::avatar_address(platform(), picture)));
    OpponentPanel->find("PlayerName")->text->text = opponent + " (0)";
    Reset();
    // Counts the start as an answer, so the reconnecting notice measures its 2.5 seconds from here
    // and not from clock time 0.
    last_reply_at_ = platform().clock.now();
    // A game this phone has played before is taken up where it stands, not dealt again.
    returning_ = returning();
    // Rejoin_Game starts Check_In itself once the table is laid out. Starting the poll here as
    // well would let replies reach a table that is not ready for them.
    if (returning_) {
        start_task(Rejoin_Game());
        return;
    }
    // Written before the server is asked for the deck, so the game can be found again even if the
    // phone drops out during the deal.
    remember_game();
    start_task(Get_Game());
    start_task(Check_In());
}

void FriendsGame::update_game(const online::GameReply& reply) {
    // The cards are dealt once: a game reply after the deal (a repeat) would put the whole deck
    // back over the dealt cards, and changes nothing.
    if (dealt_) {
        log("get_game.php reply after the deal ignored");
        return;
    }
    pickup_on = reply.pickup_on;
    sevens_on = reply.sevens_on;
    // An empty deck text skips the rebuilding and leaves it to the size check below to decide
    // whether there is a deck to deal.
    if (!reply.deck_text.empty()) {
        if (!reply.deck || reply.deck->size() != card_count) {
            log("deck of the game is not the 52 cards: " + reply.deck_text.substr(0, 300));
            show_error("Unable to connect to server.\nPlease tray again later.");
            return;
        }
        Deck.clear();
        for (int id : *reply.deck) Deck.push_back(&Cards[id]);
        // Steps the cards apart by 0.1 on each axis: the first lies at (-0.751, 0.751, -0.751),
        // the second at (-0.851, 0.851, -0.851), and the 52nd near 5.851. Deck keeps the order of
        // the reply.
        float b = 0.751f;
        for (Card* card : Deck) {
            card->node->set_parent(*DeckArea);
            card->node->visible = true;
            card->SetFaceDown();
            card->node->set_local_position(-b, b, -b);
            card->node->scale = card_scale;
            b += 0.1f;
        }
    }
    if (Deck.size() != card_count) {
        show_error("Unable to connect to server.\nPlease tray again later.");
        return;
    }
    // Raised before the task starts, so a second reply that comes while the cards are still being
    // dealt is already turned away above.
    dealt_ = true;
    start_task(Deal());
}

// --- turn flow -------------------------------------------------------------------------------------

void FriendsGame::player_turn() {
    if (game_over) return;
    log("turn: " + player_name);
    // 0 is the user of this phone and 1 the friend, whichever seat `my_id` gives the user at the
    // server. The same local numbering goes to pick_up_pile and DiscardCard.
    highlight_player_turn(0);
    state = 4;
    if (player_must_pickup()) {
        set_directions("Sorry, you have to pick up the pile");
        // Lets pickup_click through even when the game is played without `pickup_on`. If the user
        // does not tap, auto_pickup takes the pile after two seconds.
        waiting_for_pickup = true;
        pickupButton->visible = true;
        auto_pickup();
    } else {
        discardButton->visible = false;
        if (sevens_active(Pile, sevens_on))
            set_directions(opponent + " threw a 7\nyou must throw a lower card...");
        else
            set_directions("Your turn...");
        // Taking the pile by choice needs both the rule and a pile to take.
        if (pickup_on && !Pile.empty()) pickupButton->visible = true;
    }
    start_clock(ClockKind::Turn, 20);
}

// Starts no clock: the friend's moves come in through handle_response, and his time is not counted
// on this table.
void FriendsGame::opponent_turn() {
    if (game_over) return;
    log("turn: " + opponent);
    highlight_player_turn(1);
    state = 5;
    discardButton->visible = false;
    pickupButton->visible = false;
    set_directions(opponent + "'s Turn...");
}

// Hands the turn over, and only for the user's own turn; the friend's hand-over is learnt from the
// server. `ending_turn_` goes up before the task starts, so a second call or a tap in the meantime
// does nothing.
void FriendsGame::next_turn() {
    if (game_over || turn != my_id || ending_turn_) return;
    ending_turn_ = true;
    start_task(Set_Next_Turn());
}

// Handles one answer of the poll. The friend's moves are queued before the end of the game is
// looked at, and the numbers of the answer are stored first, so that everything started below
// already sees them.
void FriendsGame::handle_response(const online::CheckInReply& reply) {
    server_turn_id_ = reply.turn_id;
    ++check_ins_;
    if (!reply.discard.empty()) replay({Move::Discard, reply.discard});
    if (!reply.next_turn.empty()) start_task(Get_Next_Turn());
    if (reply.pickup) replay({Move::Pickup, {}});
    // Tested against 0 and not for truth, because 0 is a valid card id and a negative number means
    // no card.
    if (reply.pickup_fd >= 0) replay({Move::PickupFaceDown, {reply.pickup_fd}});
    if (reply.status == "9") {
        stop_clock();
        forget_game();
        show_error("Player left game...\nSorry, a player has left, the game cannot continue...");
        game_over = true;
    } else if (reply.status == "0" && !game_over) {
        // The `game_over` test above keeps a repeated answer from ending the game twice, and keeps
        // a phone that has just won through you_win from announcing a loss.
        stop_clock();
        game_over = true;
        forget_game();
        set_directions("Sorry, " + opponent + " Won :(");
        state = 8;
        pickupButton->visible = false;
        // The winner's last table stands on the server; this table ends the same.
        start_task(download_table(true));
        // `state` has to be 8 by now, since show_ad passes it on to the advertisements.
        start_task(show_ad());
    }
    show_connection(reply);
}

void FriendsGame::handle_next_turn(const online::TurnReply& reply) {
    // Before the friend's arrangement is on this table no turn can begin; the poll asks again.
    if (game_over || !players_rearranged) return;
    // The friend has not finished. No new request is made here; a later poll answer with
    // `next_turn` set starts Get_Next_Turn again.
    if (reply.error == 2) {
        set_directions("Waiting for " + opponent + "to go...");
        return;
    }
    if (reply.error != 0 || (reply.turn != 0 && reply.turn != 1)) return;
    // A repeated answer, or one about a turn already begun or handed on here, starts nothing anew.
    if (reply.turn_id <= turn_id) return;
    // A turn begins only on a still table holding every move of the friend's: a move replayed
    // after it began would land on a table the user has already moved on.
    if (!move_running() && !replaying_ && replay_queue_.empty() && !ending_turn_) {
        // The turn begins only when both counts are 2. With `turn_matches` at 2 and
        // `parity_matches` at 1, say, a sync is requested and the turn is asked for again
        // afterwards.
        if (reply.turn_matches == 2 && reply.parity_matches == 2) {
            turn = reply.turn;
            turn_id = reply.turn_id;
            turn == my_id ? player_turn() : opponent_turn();
            return;
        }
        if (reply.turn_matches == 2) start_task(Request_Sync());
    }
    // A busy table and a failed match both end up here. The answer is not kept, so it must be
    // fetched again or the turn would never begin.
    start_task(wait_for_next_turn());
}

// Takes the server's answer to the user's hand-over. An older or equal number is dropped, as
// handle_next_turn may already have moved on. A negative `turn` keeps the current one and only
// advances the number; opponent_turn then starts only if the turn is no longer the user's.
void FriendsGame::handle_set_turn(const online::SetTurnReply& reply) {
    if (reply.turn_id < 0 || reply.turn_id <= turn_id) return;
    turn_id = reply.turn_id;
    if (reply.turn >= 0) turn = reply.turn;
    if (turn != my_id) opponent_turn();
}

// Returns false while the hand, the face-up or the face-down cards still hold anything. Otherwise
// it closes the game, and because `game_over` is set first, a next_turn that follows does nothing.
bool FriendsGame::you_win() {
    if (!Playerhand.empty() || !PlayerFU.empty() || !PlayerFD.empty()) return false;
    game_over = true;
    forget_game();
    stop_clock();
    start_task(Set_Game_Over());
    set_directions("YOU WIN!!!");
    play_sound("YouWinSound");
    state = 7;
    pickupButton->visible = false;
    return true;
}

// Only shows the popup. A caller for whom the game is finished must set `game_over` itself, as
// handle_response does.
void FriendsGame::show_error(const std::string& error) {
    ErrorPopup->visible = true;
    ErrorPopup->set_as_last_sibling();
    ErrorText->text->text = error;
}

// --- the user's taps and buttons ---------------------------------------------------------------------

void FriendsGame::OnCardClick(Card& card) {
    if (game_over || replaying_own_) return;
    // While rearranging, a tap goes to the arrangement, but only until it is sent: a later change
    // would not reach the friend.
    if (state == 1) {
        if (!rearrange_sent_) rearrangeCardClick(card);
        return;
    }
    if (!user_moving() || discarding || pickup_running_ || ending_turn_) return;
    // A face-down card may be turned only when the hand and the face-up cards are used up; before
    // that the tap is treated as an ordinary selection.
    if (contains(PlayerFD, &card) && Playerhand.empty() && PlayerFU.empty()) return turn_over_face_down(card);
    selectDeselect(card);
}

// Reports the card, then selects it, so the report is under way before anything the selection
// leads to. During replay_own the server already knows the move, and no report is sent.
void FriendsGame::turn_over_face_down(Card& card) {
    stop_clock();
    ++moves_started_;
    if (!replaying_own_) start_task(Send_Pickup_FD(card.id));
    selectDeselect(card);
    // A card the user is asked to put down gets a clock like any other decision.
    if (discardButton->visible && !ending_turn_) start_clock(ClockKind::Turn, 15);
}

void FriendsGame::Discard_Click() {
    if (!user_moving() || discarding || pickup_running_ || ending_turn_ || game_over || replaying_own_) return;
    // When nothing can be thrown, a tap on the pile counts as picking it up.
    if (player_must_pickup()) {
        pickup_click();
        return;
    }
    // A tap on the pile with nothing to throw changes nothing, the clock included.
    if (selected_card.empty()) return;
    // In a normal turn (state 4) an illegal selection is just lowered. Otherwise this is the
    // opening throw, which must be the lowest card, so the cards go back to the hand and the user
    // is told why.
    if (!legal(model_table(), 0, selection_move())) {
        if (state == 4) {
            lower_selection();
        } else {
            set_directions("You have to start with your\nlowest card");
            for (Card* card : selected_card) card->returnHand();
            selected_card.clear();
        }
        discardButton->visible = false;
        return;
    }
    // The clock stops before the discard is sent; left running, it could have automatic_turn
    // choose a card as well.
    stop_clock();
    pickupButton->visible = false;
    set_directions("");
    discardButton->visible = false;
    start_task(Send_Discard());
}

void FriendsGame::pickup_click() {
    if (state != 4 || discarding || pickup_running_ || ending_turn_ || game_over || replaying_own_) return;
    // Two ways in: the pile is forced on the user, or the rule allows it and the button is on
    // show.
    if (!waiting_for_pickup && !(pickup_on && pickupButton->visible)) return;
    stop_clock();
    start_task(pick_up_pile(0));
}

// Each call takes a new ticket, which cancels the earlier ones. If ticket 1 is still waiting when
// a new forced pickup draws ticket 2, the first task wakes, sees that 1 is not 2 and leaves the
// pile alone.
void FriendsGame::auto_pickup() { start_task(auto_pickup_task(++pickup_ticket_)); }

Task FriendsGame::auto_pickup_task(std::uint64_t ticket) {
    // The user may tap the button during these two seconds, so the conditions are tested after the
    // wait and not before it.
    co_await wait(2);
    if (waiting_for_pickup && ticket == pickup_ticket_ && !game_over && my_move_allowed()) start_task(pick_up_pile(0));
}

void FriendsGame::play_again() { load_scene("Friends"); }
void FriendsGame::main_menu() { load_scene("Menu"); }
void FriendsGame::menu_with_ad() { start_task(ads.show_ad_menu()); }
void FriendsGame::exit_with_ad() { start_task(ads.show_ad_exit()); }

// PlayAgain is brought to the front only after the advertisement task has finished.
Task FriendsGame::show_ad() {
    co_await ads.show_ad(state, PlayAgain);
    PlayAgain->set_as_last_sibling();
}

// --- rules with the online differences -----------------------------------------------------------------

void FriendsGame::handle_10() {
    // The base rule runs first. If the user is the one moving, he gets a fresh clock of 15 seconds
    // for his next throw, shorter than the 20 a turn starts with.
    CardTable::handle_10();
    if (user_moving()) start_clock(ClockKind::Turn, 15);
}

void FriendsGame::handle_4ofakind() {
    CardTable::handle_4ofakind();
    if (user_moving()) start_clock(ClockKind::Turn, 15);
}

void FriendsGame::handle_2() {
    CardTable::handle_2();
    if (user_moving())
        start_clock(ClockKind::Turn, 15);
    else
        set_directions("2 resets, " + opponent + " goes again...");
}

void FriendsGame::handle_card_dealt_matches() {
    CardTable::handle_card_dealt_matches();
    start_clock(ClockKind::Turn, 15);
}

void FriendsGame::handle_face_up_matches() {
    CardTable::handle_face_up_matches();
    start_clock(ClockKind::Turn, 15);
}

// For the friend this is always false, without asking the base rule, so no clock starts for his
// face-down cards. For the user, an expired FaceDown clock turns over the front card.
bool FriendsGame::no_more_cards(int player) {
    if (player != 0) return false;
    if (!CardTable::no_more_cards(0)) return false;
    start_clock(ClockKind::FaceDown, 15);
    return true;
}

// The friend's draws sound only for index 0, so three cards drawn together make one sound; the
// user's each make their own, picked from four.
void FriendsGame::play_draw_sound(int player, int index) {
    if (!sound_on || (player == 1 && index > 0)) return;
    static const char* const sounds[] = {"Deal1Sound", "Deal2Sound", "Deal3Sound", "Deal4Sound"};
    play(sounds[uniform_pick(rng_, 4)]);
}

// --- rearranging and opening -------------------------------------------------------------------------

void FriendsGame::player_rearrange_cards() {
    // If these 35 seconds run out, count_down calls Continue_Click and the arrangement is sent as
    // it stands.
    CardTable::player_rearrange_cards();
    start_clock(ClockKind::Rearrange, 35);
}

void FriendsGame::Continue_Click() {
    if (state != 1 || rearrange_sent_ || game_over) return;
    // The button and the expired clock both lead here; this flag lets only the first of them send,
    // and it also stops further rearranging in OnCardClick.
    rearrange_sent_ = true;
    selected_card.clear();
    for (Card* card : Playerhand) card->unHighlight();
    for (Card* card : PlayerFU) card->unHighlight();
    size_objects();
    continueButton->visible = false;
    stop_clock();
    set_directions("Waiting for " + opponent + " to rearrange...");
    start_task(Send_Rearrange());
}

void FriendsGame::handle_rearrange(const online::RearrangeReply& reply) {
    // An empty list leaves that zone as it was dealt; it does not clear it.
    if (!reply.hand.empty()) {
        Opponenthand.clear();
        for (int id : reply.hand) Opponenthand.push_back(&Cards[id]);
    }
    if (!reply.fu.empty()) {
        OpponentFU.clear();
        for (int id : reply.fu) OpponentFU.push_back(&Cards[id]);
    }
    if (!reply.fd.empty()) {
        OpponentFD.clear();
        for (int id : reply.fd) OpponentFD.push_back(&Cards[id]);
    }
    size_objects();
    turn = reply.first_turn;
    // From here on this is the number that handle_next_turn and handle_set_turn compare later
    // answers with.
    turn_id = reply.turn_id;
    if (turn == my_id) {
        state = 2;
        highlight_player_turn(0);
        user_discard_lowest();
    } else {
        state = 3;
        opponent_discard_lowest();
    }
}

void FriendsGame::opponent_discard_lowest() {
    highlight_player_turn(1);
    set_directions(opponent + " goes first...");
}

// --- clocks ------------------------------------------------------------------------------------------

void FriendsGame::start_clock(ClockKind kind, int seconds) {
    // A phone back in its game goes on with the time the clock had left while it was away.
    time_left = std::max(1, seconds - std::exchange(clock_spent_, 0));
    waiting_for_player = true;
    // The new generation retires a clock still counting, so starting one needs no stop_clock
    // first.
    start_task(count_down(kind, ++clock_generation_));
}

void FriendsGame::stop_clock() {
    waiting_for_player = false;
    ++clock_generation_;  // a clock between its time-up text and its action must not act either
    timer_playing_ = false;
}

// Counts one second at a time and acts at zero. A Turn clock of 20 runs silently down to 6, shows
// the warning from 5 to 0, pauses half a second and then plays for the user.
Task FriendsGame::count_down(ClockKind kind, std::uint64_t generation) {
    const int warn_from = kind == ClockKind::Turn ? 5 : kind == ClockKind::FaceDown ? 2 : 4;
    for (;;) {
        if (!waiting_for_player || generation != clock_generation_) co_return;
        if (time_left <= warn_from) {
            if (sound_on && !timer_playing_) {
                play(TimerSound);
                timer_playing_ = true;
            }
            const std::string seconds = std::to_string(time_left);
            set_directions(kind == ClockKind::Turn
                               ? "Time is running out...\n(Autoplay in " + seconds + " seconds)"
                               : "Time is running out...\n(" + seconds + ")");
            if (time_left <= 0) break;
        }
        co_await wait(1);
        // The clock may have been stopped or replaced during the second, and `time_left` would
        // then belong to the newer one.
        if (!waiting_for_player || generation != clock_generation_) co_return;
        --time_left;
    }
    // The generation stays the same here, so stop_clock can still cancel the action during the
    // pause that follows.
    waiting_for_player = false;
    timer_playing_ = false;
    if (kind == ClockKind::Turn) {
        set_directions("");
        co_await wait(0.5);
    } else {
        set_directions("Time's up!");
        co_await wait(kind == ClockKind::FaceDown ? 0.25 : 0.75);
    }
    // A move made in the pause wins over the clock, since stopping or restarting it changed the
    // generation.
    if (generation != clock_generation_ || game_over) co_return;
    if (kind == ClockKind::Turn) {
        automatic_turn();
    } else if (kind == ClockKind::FaceDown) {
        set_directions("");
        if (!PlayerFD.empty() && !discarding && !pickup_running_ && !ending_turn_) turn_over_face_down(*PlayerFD.front());
    } else {
        set_directions("");
        Continue_Click();
    }
}

// Makes the move of a user who let the clock run out: it declines an offered card, turns a
// face-down card, throws one card or takes the pile, in that order of checks.
void FriendsGame::automatic_turn() {
    if (!user_moving() || discarding || pickup_running_ || ending_turn_ || game_over) return;
    discardButton->visible = false;
    if (just_this_card && !selected_card.empty()) {
        // An offered card left alone is declined, as a tap on it would.
        selectDeselect(*selected_card.front());
        lower_selection();
        return;
    }
    // Cards the user had selected without throwing are dropped, so that only the card chosen below
    // is played.
    just_this_card = false;
    lower_selection();
    // The face-up cards come into play only with an empty hand, and the face-down ones only when
    // both are empty.
    Zone& from = Playerhand.empty() ? PlayerFU : Playerhand;
    if (from.empty()) {
        if (!PlayerFD.empty()) turn_over_face_down(*PlayerFD.front());
        return;
    }
    // An empty pile has no top card to compare with, so 3 is passed as the lower bound.
    Card* card = get_lowest_greater_than_or_equal_to(from, Pile.empty() ? 3 : top_value(Pile));
    if (!card) {
        // Nothing can be thrown: the pile comes up, as for a player who must.
        waiting_for_pickup = true;
        start_task(pick_up_pile(0));
        return;
    }
    // Throws exactly one card, even when the user holds others of the same value.
    selected_card.assign(1, card);
    start_task(DiscardCard(0));
}

}  // namespace valcor
