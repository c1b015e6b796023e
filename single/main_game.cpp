/*
 * Runs a card game between the user and a computer opponent, from the saved game read in start to
 * the win or loss that removes it. The number in state drives it: 1 is the rearranging before
 * play, next_turn passes the turn to the computer from 2 or 4 and to the user from 3 or 5, and 7
 * and 8 are the ends. The buttons that make or undo a move check state, discarding and
 * pickup_running_ first, since moves run as tasks that outlast the click. Moves are chosen and
 * judged on a model of the table, then carried out on the Card objects.
 */
#include "single/main_game.h"

#include <algorithm>
#include <cctype>

#include "core/persona_roster.h"
#include "core/uniform_pick.h"
#include "single/saved_game.h"
#include "core/game_stats.h"
#include "core/persona_strategy.h"

namespace valcor {

namespace {
std::uint64_t seed_of(const Platform& platform) {
    // A seed given by the platform makes the shuffles repeatable; otherwise two draws fill the
    // upper and the lower 32 bits.
    if (platform.seed) return *platform.seed;
    std::random_device device;
    return (static_cast<std::uint64_t>(device()) << 32) ^ device();
}
}  // namespace

MainGame::MainGame(Scene& scene, const TableObjects& objects, std::shared_ptr<TableArt> art)
    : CardTable(scene, objects, std::move(art)), ads(scene), rng_(seed_of(scene.platform())) {
    bind("Discard_Click", [this] { Discard_Click(); });
    bind("pickup_click", [this] { pickup_click(); });
    bind("undo_click", [this] { undo_click(); });
    bind("Continue_Click", [this] { Continue_Click(); });
    bind("play_again", [this] { play_again(); });
    bind("main_menu", [this] { main_menu(); });
    bind("menu_with_ad", [this] { menu_with_ad(); });
    bind("exit_with_ad", [this] { exit_with_ad(); });
}

void MainGame::start() {
    // An uploaded photo is shown here as in the lobby; the built-in picture stands until it comes.
    if (const int avatar = settings().get_int("avatar_index"); avatar >= 99) start_task(show_user_photo(avatar));
    // load_settings calls Reset, so it has to run before load_game puts cards on the table.
    load_settings();
    load_game();
    RequestInterstitial();
}

void MainGame::update() {
    CardTable::update();
    // An advertisement on screen takes the back key first.
    if (back_pressed() && !ads.handle_back()) {
        // Back closes an open menu first; with none open it does the same as menu_with_ad.
        if (Menu->visible)
            Menu->visible = false;
        else
            start_task(show_ad_menu());
    }
    // Worked out again on each update, so code that changes state or undo_data need not touch the
    // button. These are the states undo_click accepts; during a running move the button may show,
    // but a click has no effect.
    if (undoButton) undoButton->visible = (state == 2 || state == 4) && !undo_data.empty() && undo_on;
}

void MainGame::fields(FieldWriter& out) const {
    out.add("undo_data", undo_data);
    out.add("undo_on", undo_on);
    out.add("pickup_running", pickup_running_);
    write_table_fields(out);
}

// --- scene start and table -----------------------------------------------------------------------

void MainGame::load_settings() {
    Reset();
    sound_on = settings().get_int("sound_on") == 1;
    undo_on = settings().get_int("undo_on") == 1;
    pickup_on = settings().get_int("pickup_on") == 1;
    sevens_on = settings().get_int("sevens_on") == 1;
    card_speed = settings().get_int("card_speed");
    delay = delay_for_speed(card_speed);
}

void MainGame::Reset() {
    CardTable::Reset();
    undo_data.clear();
}

void MainGame::Shuffle() {
    play_sound("ShuffleSound");
    for (int pass = 0; pass < 2; ++pass) {
        const int n = static_cast<int>(Deck.size());
        for (int i = 0; i < n; ++i) {
            Deck.swap_at(i, uniform_pick(rng_, n));
        }
    }
}

void MainGame::load_game() {
    const std::string text = settings().get_text("current_game");
    player_name = settings().has("player_name") ? settings().get_text("player_name") : "Player";
    PlayerPanel->find("PlayerName")->text->text = player_name + " (0)";
    opponent = get_xml_data(text, "opponent");
    // A text that names no opponent, such as an empty one, gets the default persona.
    if (opponent.empty()) opponent = std::string(default_persona);
    const int picture = persona_picture(opponent);
    if (picture < static_cast<int>(AIAvatars->children().size()))
        OpponentPanel->find_path("Avatar/Button/MaskImage/Avatar")->picture = AIAvatars->children()[picture]->picture;
    OpponentPanel->find("PlayerName")->text->text = opponent + " (0)";

    const std::optional<int> stored_state = saved_state(text);
    if (!stored_state) {
        log("saved game has a state that is not a number; dealing a new game against " + opponent);
        state = 0;
    } else {
        state = *stored_state;
    }
    // Zero or less means that no cards have been dealt yet; the unreadable state above is set to 0
    // to end up here as well.
    if (state <= 0) {
        state = 0;
        start_task(Deal());
        return;
    }
    // The whole text is checked before a zone is touched, so a damaged save leads to a new deal
    // and not to a half-filled table.
    if (!saved_table(text)) {
        log("saved game does not hold each of the 52 cards once; dealing a new game against " + opponent);
        state = 0;
        start_task(Deal());
        return;
    }
    load_table(text);
}

void MainGame::clear_offer_marks() {
    just_this_card = false;
    discardButton->visible = false;
    for (Card& card : Cards) card.unHighlight();
}

void MainGame::load_table(const std::string& game_string) {
    if (platform().log.writes()) log("LOADING: " + game_string);
    // Parsed before anything is cleared: text that cannot be read leaves the present table as it
    // was.
    const std::optional<valcor::Table> saved = saved_table(game_string);
    if (!saved) {
        log("not a table this program wrote; nothing loaded");
        return;
    }
    selected_card.clear();
    lastdealt.clear();
    clear_offer_marks();
    // Three arrays run in parallel: entry z gives the zone, its saved card ids and its layout
    // method, with index 0 for the user and 1 for the computer. A new zone needs an entry at the
    // same place in all three, and the 9 in the loop must grow with them.
    Zone* targets[] = {&Deck, &Pile, &PlayerFD, &PlayerFU, &OpponentFD, &OpponentFU, &Playerhand, &Opponenthand, &Cleared};
    const CardList* lists[] = {&saved->Deck,    &saved->Pile,        &saved->facedown[0],
                               &saved->faceup[0], &saved->facedown[1], &saved->faceup[1],
                               &saved->hand[0],   &saved->hand[1],     &saved->Cleared};
    // A null entry means that no layout is called in the loop, as for the user's hand and the
    // cleared cards.
    void (CardTable::*layouts[])() = {&CardTable::sort_deck,          &CardTable::sort_pile,
                                      &CardTable::sort_playerfacedown, &CardTable::sort_playerfaceup,
                                      &CardTable::sort_opponentfacedown, &CardTable::sort_opponentfaceup,
                                      nullptr,                         &CardTable::sort_opponenthand,
                                      nullptr};
    for (std::size_t z = 0; z < 9; ++z) {
        Zone& zone = *targets[z];
        zone.clear();
        for (int id : *lists[z]) {
            zone.push_back(&Cards[id]);
            // Set both ways, because an undo can bring a cleared, hidden card back into play.
            Cards[id].node->visible = targets[z] != &Cleared;
        }
        if (!zone.empty() && layouts[z]) (this->*layouts[z])();
    }
    size_objects();
    if (state == 1) {
        player_rearrange_cards();
    } else {
        // Whatever state was saved past the rearranging, play resumes with the user: 5 sends
        // next_turn into its second branch, which sets 4.
        state = 5;
        next_turn();
    }
}

void MainGame::save_game() {
    // The text stored is also the one undo_click goes back to, so this must run before the move
    // changes the table.
    write_saved_game_text(undo_data, *this, opponent, state);
    // The same bytes again (the first move after an undo) are not written again; the flush still
    // goes, so a write the store could not make durable before is tried again.
    if (undo_data != stored_game_) {
        settings().set_text("current_game", undo_data);
        stored_game_ = undo_data;
    }
    settings().flush();
    if (platform().log.writes()) log("Saving Data: " + undo_data);
}

void MainGame::reset_saved_game() {
    settings().remove("current_game");
    // Forgotten along with the stored text; otherwise save_game could take the same bytes for
    // already stored and skip the write.
    stored_game_.clear();
    settings().flush();
}

// --- turn cycle ----------------------------------------------------------------------------------

void MainGame::next_turn() {
    // 2 and 3 stand for the opening throw by the user or the computer, 4 and 5 for their later
    // turns. A game runs 2, 5, 4, 5 or 3, 4, 5, 4. In other states, such as 7 or 8 after the end,
    // the call does nothing.
    if (state == 2 || state == 4) {
        log("turn: " + opponent);
        highlight_player_turn(1);
        state = 5;
        discardButton->visible = false;
        pickupButton->visible = false;
        computer_normal_turn();
    } else if (state == 3 || state == 5) {
        log("turn: " + player_name);
        highlight_player_turn(0);
        state = 4;
        if (player_must_pickup()) {
            set_directions("Sorry, you have to pick up the pile");
            // Must be set before auto_pickup, whose task looks at it after its wait. Until then
            // the user can pick up with the button or by tapping the pile.
            waiting_for_pickup = true;
            pickupButton->visible = true;
            auto_pickup();
            return;
        }
        discardButton->visible = false;
        if (sevens_on && top_value(Pile) == 7)
            set_directions(opponent, " threw a 7\nyou must throw a lower card...");
        else
            set_directions("Your turn...");
        // Here picking up is a choice, offered only when the setting allows it and there is a pile
        // to take.
        if (pickup_on && !Pile.empty()) pickupButton->visible = true;
    }
}

// Compares the lowest card from 3 up in each hand. A tie goes to the user: 4 against 4 gives true,
// 5 against 4 false. A side without such a card lets the other begin, and the user begins when
// neither has one.
bool MainGame::user_goes_first() const {
    const Card* u = get_lowest_greater_than_or_equal_to(Playerhand, 3);
    const Card* c = get_lowest_greater_than_or_equal_to(Opponenthand, 3);
    if (!c) return true;
    if (!u) return false;
    return u->value <= c->value;
}

void MainGame::Continue_Click() {
    if (state != 1) return;
    // A card still lifted from the rearranging goes back before play begins.
    selected_card.clear();
    for (Card* card : Playerhand) card->unHighlight();
    for (Card* card : PlayerFU) card->unHighlight();
    size_objects();
    continueButton->visible = false;
    // Comes before user_goes_first, which reads Opponenthand: the exchange with the face-up cards
    // can change the computer's lowest card.
    rearrange_computer_cards();
    if (user_goes_first()) {
        // Set before the throw starts, because next_turn reads it to see who has just played: from
        // 2 the computer follows, from 3 the user.
        state = 2;
        user_discard_lowest();
        highlight_player_turn(0);
    } else {
        state = 3;
        computer_discard_lowest();
        highlight_player_turn(1);
    }
}

// More than a question: each call that finds the user's three zones empty counts a win again, so
// it belongs once at the end of a move. State 7 then shuts out further card clicks, throws,
// pick-ups and undo.
bool MainGame::you_win() {
    if (!Playerhand.empty() || !PlayerFU.empty() || !PlayerFD.empty()) return false;
    set_directions("YOU WIN!!!");
    play_sound("YouWinSound");
    save_win();
    reset_saved_game();
    state = 7;
    pickupButton->visible = false;
    return true;
}

bool MainGame::computer_win() {
    if (!Opponenthand.empty() || !OpponentFU.empty() || !OpponentFD.empty()) return false;
    set_directions("Sorry, " + opponent + " Won :(");
    save_lose();
    // Without this the next start would load the finished game again; with no saved text it deals
    // a new one.
    reset_saved_game();
    state = 8;
    pickupButton->visible = false;
    return true;
}

void MainGame::save_win() {
    settings().set_text("game_stats", add_to_counter(settings().get_text("game_stats"), opponent, "_wins"));
    settings().flush();
}

void MainGame::save_lose() {
    settings().set_text("game_stats", add_to_counter(settings().get_text("game_stats"), opponent, "_losses"));
    settings().flush();
}

std::string MainGame::record_against_opponent() const {
    std::string prefix = opponent;
    // Counters are read under the lower-case name: "Ace" looks for "ace_wins". The parameter is
    // unsigned char because tolower is undefined for negative values other than EOF.
    std::transform(prefix.begin(), prefix.end(), prefix.begin(), [](unsigned char c) { return std::tolower(c); });
    const std::string stats = settings().get_text("game_stats");
    // A stored count that is not a number reads as none, as on the statistics screen.
    const auto count = [&](const char* suffix) {
        return parse_count(get_xml_data(stats, prefix + suffix)).value_or(0);
    };
    return "Against " + opponent + ": " + std::to_string(count("_wins")) + " won, " + std::to_string(count("_losses")) +
           " lost";
}

// --- the user's buttons ----------------------------------------------------------------------------

void MainGame::OnCardClick(Card& card) {
    if (state == 1) return rearrangeCardClick(card);
    if (state != 2 && state != 4) return;
    if (discarding || pickup_running_) return;
    selectDeselect(card);
}

void MainGame::Discard_Click() {
    // The pile can be tapped at any time; only the user's own turn, with no move under way, counts.
    if ((state != 2 && state != 4) || discarding || pickup_running_) return;
    pickupButton->visible = false;
    // When the user has to pick up, a tap on the pile does it at once, without the wait of
    // auto_pickup.
    if (player_must_pickup()) {
        start_task(pick_up_pile(0));
        return;
    }
    if (selected_card.empty()) return;
    const valcor::Move move = selection_move();
    if (!legal(model_table(), 0, move)) {
        // In later turns a refused selection is simply lowered. In state 2, the opening throw, the
        // user is also told the rule, and the cards go back to the hand.
        if (state == 4) {
            lower_selection();
        } else {
            set_directions("You have to start with your\nlowest card");
            for (Card* card : selected_card) card->returnHand();
            selected_card.clear();
        }
        discardButton->visible = false;
        just_this_card = false;  // an offer ends with its selection
        return;
    }
    set_directions("");
    discardButton->visible = false;
    start_task(DiscardCard(0, move));
}

void MainGame::pickup_click() {
    if (state != 4 || discarding || pickup_running_) return;
    // Saved while the pile still lies there, so that undo can take the pick-up back.
    save_game();
    pickupButton->visible = false;
    start_task(pick_up_pile(0));
}

// Each call takes a new ticket and so retires any task still waiting: after tickets 1 and 2, the
// first task wakes, finds that 1 is not 2 and does nothing.
void MainGame::auto_pickup() { start_task(auto_pickup_task(++pickup_ticket_)); }

Task MainGame::auto_pickup_task(std::uint64_t ticket) {
    co_await wait(2);
    // The flag alone is not enough: after an undo that leads to a forced pick-up again, it is true
    // once more, and the older task would cut the new wait short.
    if (waiting_for_pickup && ticket == pickup_ticket_) start_task(pick_up_pile(0));
    co_await wait(1);
}

void MainGame::undo_click() {
    if (undo_data.empty()) return;
    // Rebuilding the table under a running move of the user would tear its zones apart.
    if ((state != 2 && state != 4) || discarding || pickup_running_) return;
    // Stops an automatic pick-up still counting down for the old position. It has to come before
    // load_table, whose next_turn may set the flag again for the restored one.
    waiting_for_pickup = false;
    load_table(undo_data);
    // load_table gets this string by reference, so it is emptied only afterwards. Undo goes back
    // one step; the next save_game fills it again.
    undo_data.clear();
    set_directions("Replay last turn...");
}

void MainGame::play_again() {
    // Stored before load_scene, because load_game reads "current_game" from the settings when the
    // table starts.
    stored_game_ = new_game_text(opponent);
    settings().set_text("current_game", stored_game_);
    settings().flush();
    load_scene("Table");
}

void MainGame::main_menu() { load_scene("Menu"); }
void MainGame::menu_with_ad() { start_task(show_ad_menu()); }
void MainGame::exit_with_ad() { start_task(show_ad_exit()); }

// --- the computer ----------------------------------------------------------------------------------

void MainGame::rearrange_computer_cards() {
    // The exchange is worked out on a copy of the table; then the computer's hand and face-up
    // zones are rebuilt from the ids in it, so both hold what the model says.
    valcor::Table table = model_table();
    arrange_face_up(table, 1, persona_traits(opponent));
    Opponenthand.clear();
    OpponentFU.clear();
    for (int id : table.hand[1]) Opponenthand.push_back(&Cards[id]);
    for (int id : table.faceup[1]) OpponentFU.push_back(&Cards[id]);
    // Three places spaced evenly around 8: a card_left of -100 would give -92, 8 and 108. The loop
    // stops at 3 because there are no more slots.
    const float slots[] = {card_left + 8, 8, 8 - card_left};
    for (std::size_t i = 0; i < OpponentFU.size() && i < 3; ++i) {
        Card& card = *OpponentFU[i];
        card.node->set_parent(*OpponentValcorArea);
        card.SetFaceUp();
        card.node->scale = card_scale;
        card.node->set_local_position(slots[i], -5, 0);
    }
    sort_opponenthand();
}

void MainGame::computer_discard_lowest() {
    const valcor::Move move = computer_move(model_table(), 1, persona_traits(opponent));
    selected_card.clear();
    if (move.kind != MoveKind::Throw) return;
    const Card& card = Cards[move.cards.front()];
    set_directions(opponent + " goes first discarding " + std::to_string(card.value));
    selected_card.push_back(&Cards[card.id]);
    start_task(DiscardCard(1, move));
}

void MainGame::computer_normal_turn() {
    discardButton->visible = false;
    just_this_card = false;
    // The move is worked out on a snapshot and names cards by id; the ids are turned into Card
    // pointers for selected_card, while DiscardCard gets the move itself.
    const valcor::Move move = computer_move(model_table(), 1, persona_traits(opponent));
    if (move.kind == MoveKind::PickUp) {
        set_directions(opponent, " must pick up pile");
        waiting_for_pickup = true;
        start_task(pick_up_pile(1));
        return;
    }
    set_directions(opponent, " is discarding...");
    selected_card.clear();
    for (int id : move.cards) selected_card.push_back(&Cards[id]);
    start_task(DiscardCard(1, move));
}

void MainGame::computer_takes_face_down(int id) {
    set_directions(opponent, " picks up a face down card");
    Card* card = &Cards[id];
    // The same Card object leaves one zone before it enters the other, so the card is not counted
    // in both.
    remove_card(OpponentFD, card);
    Opponenthand.push_back(card);
    sort_opponenthand();
}

// --- advertisements ----------------------------------------------------------------------------------

void MainGame::RequestInterstitial() { ads.RequestInterstitial(); }

}  // namespace valcor
