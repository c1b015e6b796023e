// The tasks that carry out the deal and every move of the game against the computer.
#include "single/main_game.h"

namespace valcor {

namespace {
const char* const deal_sounds[] = {"Deal1Sound", "Deal2Sound", "Deal3Sound", "Deal4Sound"};
}

void MainGame::play_draw_sound(int, int) {
    if (!sound_on) return;
    std::uniform_int_distribution<int> pick(0, 3);
    play(deal_sounds[pick(rng_)]);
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
    discarding = true;
    co_await throw_selection(player);
    selected_card.clear();
    update_hand_count();
    if (!Deck.empty()) {
        dealing = true;
        start_task(deal_till_three(player));
        while (dealing) co_await wait(delay * 10);
    }

    if (you_win() || computer_win()) {
        start_task(show_ad());
    } else {
        switch (pile_effect(Pile)) {
            case PileEffect::Ten:
            case PileEffect::FourOfAKind: {
                const bool ten = pile_effect(Pile) == PileEffect::Ten;
                co_await wait(0.25);
                if (ten) {
                    co_await wait(delay * 10);
                    handle_10();
                } else {
                    handle_4ofakind();
                }
                size_objects();
                if (!no_more_cards(player) && player == 1) {
                    co_await wait(delay * 10);
                    computer_normal_turn();
                }
                break;
            }
            case PileEffect::Two:
                co_await wait(delay * 13);
                handle_2();
                size_objects();
                if (!no_more_cards(player) && player == 1) {
                    co_await wait(0.25);
                    computer_normal_turn();
                }
                break;
            case PileEffect::None:
                if (!no_more_cards(player)) {
                    if (player == 1)
                        next_turn();
                    else if (card_dealt_matches())
                        handle_card_dealt_matches();
                    else if (face_up_matches())
                        handle_face_up_matches();
                    else
                        next_turn();
                }
                break;
        }
    }
    size_objects();
    lastdealt.clear();
    discarding = false;
}

Task MainGame::pick_up_pile(int player) {
    if (!waiting_for_pickup && !pickup_on) co_return;
    if (pickup_running_) co_return;
    pickup_running_ = true;
    if (player == 1) co_await wait(delay * 15);
    waiting_for_pickup = false;
    co_await wait(0.25);
    co_await wait(delay * 15);
    Zone& hand = player == 0 ? Playerhand : Opponenthand;
    hand.insert(hand.end(), Pile.begin(), Pile.end());
    Pile.clear();
    play_sound("PickupSound");
    if (player == 1)
        sort_opponenthand();
    else
        size_objects();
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
