// The card motions that both tables run as tasks: the deal, the throw onto the pile, the draw.
#include "table/card_table.h"

namespace valcor {

namespace {
// The deal steps through these with k % 4, so the divisor must match the number of names.
const char* const deal_sounds[] = {"Deal1Sound", "Deal2Sound", "Deal3Sound", "Deal4Sound"};
}

// Deals 18 cards, three at a time: face-down, face-up, then hand, for both players. A short deck
// ends the deal early without losing a card. With 5 cards, the sixth round first settles the fifth
// card, finds the deck empty and returns.
Task CardTable::deal_cards(bool user_is_seat0) {
    struct Step {
        Zone* zone;
        Node* area;
        float x, y;
        bool face_up, shrink;
        // Multiplied by delay to give the pause after the card. Five groups add up to 40 and the
        // opponent's hand to 39, so a full deal waits 239 delays whichever seat comes first.
        int wait_factor;
    };
    const float L = card_left, O = hand_offset;
    const Step user_fd[3] = {{&PlayerFD, PlayerValcorArea, L, 0, false, false, 13},
                             {&PlayerFD, PlayerValcorArea, 0, 0, false, false, 13},
                             {&PlayerFD, PlayerValcorArea, -L, 0, false, false, 14}};
    const Step opponent_fd[3] = {{&OpponentFD, OpponentValcorArea, L, 0, false, false, 13},
                                 {&OpponentFD, OpponentValcorArea, 0, 0, false, false, 13},
                                 {&OpponentFD, OpponentValcorArea, -L, 0, false, false, 14}};
    const Step user_fu[3] = {{&PlayerFU, PlayerValcorArea, L + 8, 5, true, false, 13},
                             {&PlayerFU, PlayerValcorArea, 8, 5, true, false, 13},
                             {&PlayerFU, PlayerValcorArea, 8 - L, 5, true, false, 14}};
    const Step opponent_fu[3] = {{&OpponentFU, OpponentValcorArea, L + 8, -5, true, false, 13},
                                 {&OpponentFU, OpponentValcorArea, 8, -5, true, false, 13},
                                 {&OpponentFU, OpponentValcorArea, 8 - L, -5, true, false, 14}};
    const Step user_hand[3] = {{&Playerhand, PlayerCardsArea, L - O, 0, true, false, 13},
                               {&Playerhand, PlayerCardsArea, 0, 0, true, false, 13},
                               {&Playerhand, PlayerCardsArea, O - L, 0, true, false, 14}};
    const Step opponent_hand[3] = {{&Opponenthand, OpponentCardsArea, 0, 0, false, true, 13},
                                   {&Opponenthand, OpponentCardsArea, 0, 0, false, true, 13},
                                   {&Opponenthand, OpponentCardsArea, 0, 0, false, true, 13}};
    // Each group goes to seat 0 first, then seat 1, so that both phones of an online game deal alike.
    const Step* groups[6] = {user_fd, opponent_fd, user_fu, opponent_fu, user_hand, opponent_hand};
    // Swapping neighbours changes who comes first within a round but keeps the order of the
    // rounds. For seat 1 the list starts opponent_fd, user_fd, so the first three cards off the
    // deck still go to seat 0.
    if (!user_is_seat0)
        for (int g = 0; g < 6; g += 2) std::swap(groups[g], groups[g + 1]);
    std::vector<Step> steps;
    for (const Step* group : groups) steps.insert(steps.end(), group, group + 3);

    // The card in flight stays in the deck until the next card leaves.
    const auto settle = [&](const Step& step) {
        Card* card = Deck.back();
        Deck.pop_back();
        step.zone->push_back(card);
        if (step.zone == &Opponenthand) update_hand_count();
    };
    for (std::size_t k = 0; k < steps.size(); ++k) {
        // Step k - 1 has to be settled before Deck.back() is read again, or the same card would be
        // dealt twice.
        if (k > 0) settle(steps[k - 1]);
        if (Deck.empty()) co_return;
        play_sound(deal_sounds[k % 4]);
        const Step& step = steps[k];
        // The move is not awaited here; the wait below sets the pace.
        Deal_Card(*Deck.back(), *step.area, step.x, step.y, 0, step.face_up, step.shrink);
        co_await wait(delay * step.wait_factor);
    }
    // The loop settles a card only when the next one starts, so the last one is left for this
    // line.
    settle(steps.back());
    update_hand_count();
}

Task CardTable::throw_selection(int player) {
    // A copy, because the loop suspends at each flight and must not depend on selected_card
    // staying unchanged.
    const Zone thrown = selected_card;
    Zone& hand = player == 0 ? Playerhand : Opponenthand;
    Zone& faceup = player == 0 ? PlayerFU : OpponentFU;
    for (Card* card : thrown) {
        Node& node = *card->node;
        cards_moving.push_back(card);
        // The selection may come from the hand or the face-up cards, so both are asked to drop it.
        // The face-down zones are not touched by this loop.
        remove_card(hand, card);
        remove_card(faceup, card);
        // All zone changes are done before the flight is awaited, so code running meanwhile
        // already finds the card on the pile. Cards go one after another, and the last one
        // selected ends up on top.
        Pile.push_back(card);
        node.set_parent(*PileArea, true);
        node.set_as_last_sibling();
        card->unHighlight();
        play_sound("DiscardSound");
        co_await scene().scheduler().add_steps(std::make_unique<ThrowFlight>(*this, *card));
    }
}

Task CardTable::deal_till_three(int player) {
    lastdealt.clear();
    co_await wait(delay);
    int drawn = 0;
    if (player == 0) {
        const float left = card_left - hand_offset, right = hand_offset - card_left;
        while (Playerhand.size() <= 2 && !Deck.empty()) {
            Card* card = Deck.back();
            // The user's card leaves the deck before its flight and is in no play zone until it
            // lands. The opponent's card below stays in the deck until it lands.
            Deck.pop_back();
            play_draw_sound(player, drawn++);
            float x = 0;
            if (Playerhand.size() == 1) {
                x = Playerhand[0]->node->local_position().x >= 0 ? left : 0;
            } else if (Playerhand.size() == 2) {
                const float first = Playerhand[0]->node->local_position().x;
                const float second = Playerhand[1]->node->local_position().x;
                x = first == 0 ? left : second == 0 ? right : 0;
            }
            co_await Deal_Card(*card, *PlayerCardsArea, x, 0, 0, true, false);
            // A table rebuilt from the server while the card flew may already hold it somewhere.
            if (!in_play_zone(*card)) Playerhand.push_back(card);
            lastdealt.push_back(card);
        }
    } else {
        while (Opponenthand.size() <= 2 && !Deck.empty()) {
            play_draw_sound(player, drawn++);
            Card* card = Deck.back();
            co_await Deal_Card(*card, *OpponentCardsArea, 0, 0, 0, false, true);
            // If the card has left the deck during the flight, the zones were changed by someone
            // else, and adding it here could put it in two places.
            if (contains(Deck, card)) {
                remove_card(Deck, card);
                Opponenthand.push_back(card);
            }
            lastdealt.push_back(card);
        }
    }
    co_await wait(delay * 13);
    // This releases throw_and_draw. Even when the hand already holds three cards, that takes 14
    // delays: one at the start and 13 here.
    dealing = false;
    size_objects();
}

Task CardTable::throw_and_draw(int player) {
    // The flag stays set when this task ends; finish_discard clears it, so the caller has to get
    // there after any pile effect.
    discarding = true;
    co_await throw_selection(player);
    selected_card.clear();
    update_hand_count();
    if (!Deck.empty()) {
        // Set before the draw task starts, since the wait below ends as soon as the flag is false.
        dealing = true;
        start_task(deal_till_three(player));
        co_await until_every(delay * 10, [this] { return !dealing; });
    }
}

Task CardTable::apply_pile_effect(PileEffect effect) {
    switch (effect) {
        case PileEffect::Ten:
            // This part of the pause is fixed and does not scale with delay.
            co_await wait(0.25);
            co_await wait(delay * 10);
            handle_10();
            size_objects();
            break;
        case PileEffect::FourOfAKind:
            co_await wait(0.25);
            handle_4ofakind();
            size_objects();
            break;
        case PileEffect::Two:
            co_await wait(delay * 13);
            handle_2();
            size_objects();
            break;
        case PileEffect::None:
            break;
    }
}

void CardTable::finish_discard() {
    // The layout runs while lastdealt and discarding still hold their values; clearing them first
    // would show it a different state.
    size_objects();
    lastdealt.clear();
    discarding = false;
}

void CardTable::take_pile(int player) {
    Zone& hand = player == 0 ? Playerhand : Opponenthand;
    // The pile is appended bottom card first and must be copied before it is cleared. An empty
    // pile adds nothing, but the sound still plays.
    hand.insert(hand.end(), Pile.begin(), Pile.end());
    Pile.clear();
    play_sound("PickupSound");
    if (player == 1)
        sort_opponenthand();
    else
        size_objects();
}

bool CardTable::in_play_zone(const Card& card) const {
    // Only the nine play zones count. A card listed just in cards_moving, selected_card or
    // lastdealt gives false.
    for (const Zone* zone : play_zones())
        if (contains(*zone, &card)) return true;
    return false;
}

}  // namespace valcor
