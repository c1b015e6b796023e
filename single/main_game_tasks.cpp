// The tasks that carry out the deal and every move of the game against the computer.
#include "single/main_game.h"

namespace valcor {

namespace {
const char* const deal_sounds[] = {"Deal1Sound", "Deal2Sound", "Deal3Sound", "Deal4Sound"};
}

void MainGame::play_deal_sound() {
    if (!sound_on) return;
    std::uniform_int_distribution<int> pick(0, 3);
    play(deal_sounds[pick(rng_)]);
}

Task MainGame::Deal() {
    Shuffle();
    co_await wait(0.5);
    struct Step {
        Zone* zone;
        Node* area;
        float x, y;
        bool face_up, shrink;
        int wait_factor;
    };
    const float L = card_left, O = hand_offset;
    const Step steps[18] = {
        {&PlayerFD, PlayerValcorArea, L, 0, false, false, 13},
        {&PlayerFD, PlayerValcorArea, 0, 0, false, false, 13},
        {&PlayerFD, PlayerValcorArea, -L, 0, false, false, 14},
        {&OpponentFD, OpponentValcorArea, L, 0, false, false, 13},
        {&OpponentFD, OpponentValcorArea, 0, 0, false, false, 13},
        {&OpponentFD, OpponentValcorArea, -L, 0, false, false, 14},
        {&PlayerFU, PlayerValcorArea, L + 8, 5, true, false, 13},
        {&PlayerFU, PlayerValcorArea, 8, 5, true, false, 13},
        {&PlayerFU, PlayerValcorArea, 8 - L, 5, true, false, 14},
        {&OpponentFU, OpponentValcorArea, L + 8, -5, true, false, 13},
        {&OpponentFU, OpponentValcorArea, 8, -5, true, false, 13},
        {&OpponentFU, OpponentValcorArea, 8 - L, -5, true, false, 14},
        {&Playerhand, PlayerCardsArea, L - O, 0, true, false, 13},
        {&Playerhand, PlayerCardsArea, 0, 0, true, false, 13},
        {&Playerhand, PlayerCardsArea, O - L, 0, true, false, 14},
        {&Opponenthand, OpponentCardsArea, 0, 0, false, true, 13},
        {&Opponenthand, OpponentCardsArea, 0, 0, false, true, 13},
        {&Opponenthand, OpponentCardsArea, 0, 0, false, true, 13},
    };
    // The card in flight stays in the deck until the next card leaves.
    const auto settle_previous = [&](const Step& previous) {
        Card* card = Deck.back();
        Deck.pop_back();
        previous.zone->push_back(card);
        if (previous.zone == &Opponenthand) update_hand_count();
    };
    for (int k = 0; k < 18; ++k) {
        if (k > 0) settle_previous(steps[k - 1]);
        play_sound(deal_sounds[k % 4]);
        const Step& step = steps[k];
        start_task(Deal_Card(*Deck.back(), *step.area, step.x, step.y, 0, step.face_up, step.shrink));
        co_await wait(delay * step.wait_factor);
    }
    settle_previous(steps[17]);
    co_await wait(0.25);
    player_rearrange_cards();
    size_objects();
}

Task MainGame::DiscardCard(int player) {
    if (state == 4) save_game();
    discarding = true;
    const Zone thrown = selected_card;
    Zone& hand = player == 0 ? Playerhand : Opponenthand;
    Zone& faceup = player == 0 ? PlayerFU : OpponentFU;
    for (Card* card : thrown) {
        Node& node = *card->node;
        cards_moving.push_back(card);
        remove_card(hand, card);
        remove_card(faceup, card);
        Pile.push_back(card);
        node.set_parent(*PileArea, true);
        node.set_as_last_sibling();
        float size = node.scale;
        const Vec3 from = node.local_position();
        const float x_step = -from.x / 12, y_step = -from.y / 12;
        card->unHighlight();
        play_sound("DiscardSound");
        for (int step = 1; step <= 12; ++step) {
            if (step == 5) card->SetFaceUp();
            const Vec3 p = node.local_position();
            node.set_local_position(p.x + x_step, p.y + y_step, 0);
            if (size < card_scale) {
                size += (card_scale - 0.4f) / 12;
                node.scale = size;
            }
            co_await wait(delay);
        }
        card->SetFaceUp();
        node.scale = card_scale;
        node.set_local_position(0, 0, 0);
        node.set_as_last_sibling();
        remove_card(cards_moving, card);
    }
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

Task MainGame::deal_till_three(int player) {
    lastdealt.clear();
    co_await wait(delay);
    if (player == 0) {
        const float left = card_left - hand_offset, right = hand_offset - card_left;
        while (Playerhand.size() <= 2 && !Deck.empty()) {
            Card* card = Deck.back();
            Deck.pop_back();
            play_deal_sound();
            float x = 0;
            if (Playerhand.size() == 1) {
                x = Playerhand[0]->node->local_position().x >= 0 ? left : 0;
            } else if (Playerhand.size() == 2) {
                const float first = Playerhand[0]->node->local_position().x;
                const float second = Playerhand[1]->node->local_position().x;
                x = first == 0 ? left : second == 0 ? right : 0;
            }
            start_task(Deal_Card(*card, *PlayerCardsArea, x, 0, 0, true, false));
            while (card->node->local_position() != Vec3{x, 0, 0}) co_await wait(delay);
            Playerhand.push_back(card);
            lastdealt.push_back(card);
        }
    } else {
        while (Opponenthand.size() <= 2 && !Deck.empty()) {
            play_deal_sound();
            Card* card = Deck.back();
            start_task(Deal_Card(*card, *OpponentCardsArea, 0, 0, 0, false, true));
            while (card->node->local_position() != Vec3{0, 0, 0}) co_await wait(delay);
            remove_card(Deck, card);
            Opponenthand.push_back(card);
            lastdealt.push_back(card);
        }
    }
    co_await wait(delay * 13);
    dealing = false;
    size_objects();
}

Task MainGame::show_ad() {
    if (state > 6) co_await wait(3);
    if (ad_ready()) show_interstitial();
    co_await wait(1.5);
    PlayAgain->visible = true;
    PlayAgain->set_as_last_sibling();
}

Task MainGame::show_ad_menu() { return leave_with_ad(false); }
Task MainGame::show_ad_exit() { return leave_with_ad(true); }

Task MainGame::leave_with_ad(bool exit_app) {
    if (ad_ready()) {
        show_interstitial();
        co_await wait(0.5);
        co_await wait(0.25);
    } else {
        co_await wait(1);
        if (ad_ready()) {
            show_interstitial();
            co_await wait(0.25);
            co_await wait(0.25);
        } else {
            co_await wait(0.25);
        }
    }
    if (exit_app)
        platform().system.quit();
    else
        load_scene("Menu");
}

}  // namespace valcor
