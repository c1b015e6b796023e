// The tasks that carry out the deal and every move of the game against the computer.
#include "single/main_game.h"

#include "core/uniform_pick.h"

namespace valcor {

namespace {
const char* const deal_sounds[] = {"Deal1Sound", "Deal2Sound", "Deal3Sound", "Deal4Sound"};
}

void MainGame::play_draw_sound(int, int) {
    if (!sound_on) return;
    play(deal_sounds[uniform_pick(rng_, 4)]);
}

Task MainGame::Deal() {
    Shuffle();
    co_await wait(0.5);
    co_await deal_cards(true);
    co_await wait(0.25);
    player_rearrange_cards();
    size_objects();
}

Task MainGame::DiscardCard(int player, valcor::Move move) {
    if (state == 4) save_game();
    // The model plays on a copy of the table inside a plain call, so that the copy is not kept in
    // this task's frame for the whole move.
    const Events events = [&] {
        valcor::Table table = model_table();
        return apply(table, player, move);
    }();
    if (events.empty()) {
        log("the rules refuse this move; nothing is thrown");
        selected_card.clear();
        co_return;
    }
    const auto find = [&events](EventKind kind) -> const Event* {
        for (const Event& event : events)
            if (event.kind == kind) return &event;
        return nullptr;
    };
    co_await throw_and_draw(player);
    // An offer the throw took up is over, whatever follows.
    just_this_card = false;
    if (const Event* won = find(EventKind::Won)) {
        won->seat == 0 ? you_win() : computer_win();
        start_task(show_ad());
    } else {
        const Event* burnt = find(EventKind::Burnt);
        co_await apply_pile_effect(burnt ? burnt->effect : find(EventKind::Reset) ? PileEffect::Two : PileEffect::None);
        if (find(EventKind::MustTurnOver)) {
            no_more_cards(0);
        } else if (const Event* turned = find(EventKind::TurnedOver)) {
            computer_takes_face_down(turned->cards.front());
            // On an empty pile or a 2 the computer throws its card at once.
            find(EventKind::TurnPassed) ? next_turn() : computer_normal_turn();
        } else if (const Event* offer = find(EventKind::Offer)) {
            offer_cards(*offer);
        } else if (find(EventKind::TurnPassed)) {
            next_turn();
        } else if (player == 1) {
            // After a burn or a reset the computer throws again by itself, the user by tapping.
            co_await wait(burnt ? delay * 10 : 0.25f);
            computer_normal_turn();
        }
    }
    finish_discard();
}

Task MainGame::pick_up_pile(int player) {
    // Taken when it must be or when the settings allow it; never an empty pile.
    if (!legal(model_table(), player, valcor::Move::pick_up())) co_return;
    if (pickup_running_) co_return;
    pickup_running_ = true;
    if (player == 1) co_await wait(delay * 15);
    waiting_for_pickup = false;
    co_await wait(0.25);
    co_await wait(delay * 15);
    take_pile(player);
    co_await wait(0.25);
    co_await wait(delay * 10);
    discardButton->visible = false;
    pickupButton->visible = false;
    pickup_running_ = false;
    next_turn();
}

Task MainGame::show_ad() {
    co_await ads.show_ad(state, PlayAgain);
    PlayAgain->set_as_last_sibling();
}

Task MainGame::show_ad_menu() { return ads.show_ad_menu(); }
Task MainGame::show_ad_exit() { return ads.show_ad_exit(); }

}  // namespace valcor
