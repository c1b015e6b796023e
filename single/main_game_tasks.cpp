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

Task MainGame::DiscardCard(int player) {
    if (state == 4) save_game();
    co_await throw_and_draw(player);
    if (you_win() || computer_win()) {
        start_task(show_ad());
    } else {
        const PileEffect effect = co_await apply_pile_effect();
        // Both players' empty hands are handled here; after a burn or a reset the computer throws
        // again by itself, the user by tapping.
        if (!no_more_cards(player)) {
            if (effect == PileEffect::None) {
                if (player == 1)
                    next_turn();
                else
                    offer_matches_or_pass();
            } else if (player == 1) {
                co_await wait(effect == PileEffect::Two ? 0.25f : delay * 10);
                computer_normal_turn();
            }
        }
    }
    finish_discard();
}

Task MainGame::pick_up_pile(int player) {
    if (!waiting_for_pickup && !pickup_on) co_return;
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
