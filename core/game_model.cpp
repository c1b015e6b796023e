/*
 * Judges and carries out the moves of a two-seat card game on a Table, and reports what happened
 * as a list of Events. A game starts with new_table, a shuffle by the caller, deal, optional swaps
 * and start_play; after that apply drives it one move at a time. apply first asks legal, then
 * changes the zones, and the helpers settle draws, wins, pile effects, offers and the passing of
 * the turn. The table's state says whose turn it is, while offer and waiting_for_pickup narrow
 * what that seat may do next.
 */
#include "core/game_model.h"

namespace valcor {

// In the other states, such as rearranging or a won game, the result is -1; it equals neither
// seat, so legal refuses everything but a swap there.
int Table::seat_to_move() const {
    switch (state) {
        case State::UserOpens:
        case State::UserTurn: return 0;
        case State::OpponentOpens:
        case State::OpponentTurn: return 1;
        default: return -1;
    }
}

// Checks that each of the 52 ids lies in exactly one of the nine zones. The offer and lastdealt
// are left out because they only name cards that already lie in a zone.
bool Table::partitioned() const {
    std::array<int, card_count> seen{};
    const CardList* zones[] = {&Deck,       &Pile,       &Cleared,     &hand[0],    &faceup[0],
                               &facedown[0], &hand[1], &faceup[1], &facedown[1]};
    // The range tests must come before seen[id] is read; the post-increment is nonzero from the
    // second sighting on, which catches duplicates, and the final check catches absent cards.
    for (const CardList* zone : zones)
        for (int id : *zone)
            if (id < 0 || id >= card_count || seen[id]++) return false;
    return std::all_of(seen.begin(), seen.end(), [](int n) { return n == 1; });
}

bool Events::has(EventKind kind) const {
    return std::any_of(begin(), end(), [kind](const Event& e) { return e.kind == kind; });
}

namespace {

bool opening(const Table& t) { return t.state == State::UserOpens || t.state == State::OpponentOpens; }

// Compares without regard to order. A repeated id can slip through, as {5, 5} against {5, 18}, but
// throw_is_legal refuses duplicates afterwards.
bool same_cards(const CardList& a, const CardList& b) {
    if (a.size() != b.size()) return false;
    return std::all_of(a.begin(), a.end(), [&](int id) { return b.contains(id); });
}

bool throw_is_legal(const Table& t, int seat, const CardList& cards) {
    if (cards.empty() || t.waiting_for_pickup) return false;
    // A computer seat skips the duty to pick up, so its throw is judged by the cards alone.
    if (!t.computer[seat] && t.seat_must_pick_up(seat)) return false;
    // Distinct cards of one value, all in the playing row.
    const int value = card_value_of(cards.front());
    std::uint64_t thrown = 0;
    for (int id : cards) {
        const std::uint64_t bit = std::uint64_t{1} << id;
        if ((thrown & bit) || card_value_of(id) != value) return false;
        thrown |= bit;
    }
    // Any bit left over is a card that the playing row does not hold.
    if (thrown & ~t.playing_row(seat).bits()) return false;
    if (opening(t)) {
        // The opening throw is the lowest value of the hand, whatever lies on the pile.
        const int lowest = get_lowest_greater_than_or_equal_to(t.hand[seat], 3, t.Pile, t.sevens_on);
        // Compares values, not ids: if the lowest card is id 1, a 3, then id 14, also a 3, may
        // open with it or instead of it.
        return lowest >= 0 && card_value_of(lowest) == value;
    }
    return legal_move(cards, t.Pile, t.sevens_on);
}

// Hands the turn to the other seat, always into its ordinary turn state, so an opening state is
// never entered again. A standing offer lapses even when the state has no turn to pass.
void pass_turn(Table& t, Events& events) {
    t.offer.clear();
    int next = -1;
    if (t.state == State::UserOpens || t.state == State::UserTurn) {
        t.state = State::OpponentTurn;
        next = 1;
    } else if (t.state == State::OpponentOpens || t.state == State::OpponentTurn) {
        t.state = State::UserTurn;
        next = 0;
    } else {
        return;
    }
    events.add(EventKind::TurnPassed, next);
    if (!t.computer[next] && t.seat_must_pick_up(next)) {
        // From here throws are refused until a pick-up clears the flag.
        t.waiting_for_pickup = true;
        events.add(EventKind::MustPickUp, next);
    }
}

// Offers the cards in `from` that match the value on top of the pile. With no match the offer
// stays empty and no event is added, which after_throw uses to try the next source. `from` must
// not be t.offer, since that is cleared first.
void make_offer(Table& t, int seat, const CardList& from, OfferSource source, Events& events) {
    const int top = top_value(t.Pile);
    t.offer.clear();
    for (int id : from)
        if (card_value_of(id) == top) t.offer.push_back(id);
    t.offer_source = source;
    if (!t.offer.empty()) events.add(EventKind::Offer, seat, PileEffect::None, source).cards = t.offer;
}

// What follows a throw once the pile's effect is applied.
void after_throw(Table& t, int seat, PileEffect effect, Events& events) {
    // throw_cards has already ruled out a win, so this seat still has a face-down card and
    // take_front below has something to take.
    if (t.hand[seat].empty() && t.faceup[seat].empty()) {
        if (!t.computer[seat]) {
            events.add(EventKind::MustTurnOver, seat);
            return;
        }
        // The computer takes its first face-down card at once.
        const int card = t.facedown[seat].take_front();
        t.hand[seat].push_back(card);
        events.add(EventKind::TurnedOver, seat).cards.push_back(card);
        // On an empty pile or a 2 the computer moves again with the turned card; otherwise the
        // card waits in its hand for its next turn, even if it matches the top.
        if (!t.Pile.empty() && top_value(t.Pile) != 2)
            pass_turn(t, events);
        else
            events.add(EventKind::MoveAgain, seat);
        return;
    }
    // The state is left as it is, so the same seat moves again.
    if (effect != PileEffect::None) {
        events.add(EventKind::MoveAgain, seat);
        return;
    }
    // Drawn cards are tried first, and face-up ones only once the hand is empty. While an offer
    // stands the turn stays here, until it is thrown or declined.
    if (!t.computer[seat] && !t.Pile.empty()) {
        make_offer(t, seat, t.lastdealt, OfferSource::Drawn, events);
        if (t.offer.empty() && t.hand[seat].empty()) make_offer(t, seat, t.faceup[seat], OfferSource::FaceUp, events);
        if (!t.offer.empty()) return;
    }
    pass_turn(t, events);
}

// `cards` may be the offer, which the throw ends: it is read before anything changes.
void throw_cards(Table& t, int seat, const CardList& cards, Events& events) {
    CardList& thrown = events.add(EventKind::Thrown, seat).cards;
    thrown = cards;
    // The cards come from the playing row, the hand while it holds any.
    (t.hand[seat].empty() ? t.faceup[seat] : t.hand[seat]).remove_all(thrown);
    t.Pile.append(thrown);
    t.offer.clear();
    t.lastdealt.clear();
    // Draws back up to three: a hand of four that throws two draws one, and a hand still holding
    // three or more draws none. lastdealt then names only this throw's draws.
    while (t.hand[seat].size() <= 2 && !t.Deck.empty()) {
        const int id = t.Deck.back();
        t.Deck.pop_back();
        t.hand[seat].push_back(id);
        t.lastdealt.push_back(id);
    }
    if (!t.lastdealt.empty()) events.add(EventKind::Drawn, seat).cards = t.lastdealt;
    // Tested after drawing and before the pile's effect, so a winning 10 stays on the pile and is
    // not burnt.
    for (int s = 0; s < 2; ++s)
        if (t.hand[s].empty() && t.faceup[s].empty() && t.facedown[s].empty()) {
            t.state = s == 0 ? State::UserWon : State::OpponentWon;
            events.add(EventKind::Won, s);
            return;
        }
    const PileEffect effect = pile_effect(t.Pile);
    if (effect == PileEffect::Ten || effect == PileEffect::FourOfAKind) {
        events.add(EventKind::Burnt, seat, effect).cards = t.Pile;
        t.Cleared.append(t.Pile);
        t.Pile.clear();
    } else if (effect == PileEffect::Two) {
        events.add(EventKind::Reset, seat, effect);
    }
    after_throw(t, seat, effect, events);
}

}  // namespace

bool legal(const Table& t, int seat, const Move& move) {
    if (seat != 0 && seat != 1) return false;
    // Swaps come before the turn test, because no seat is to move while rearranging. At least one
    // card must lie face up; two hand cards are refused.
    if (move.kind == MoveKind::Swap) {
        if (t.state != State::Rearranging || move.cards.size() != 2 || move.cards[0] == move.cards[1]) return false;
        const int a = move.cards[0], b = move.cards[1];
        const bool a_up = t.faceup[seat].contains(a), b_up = t.faceup[seat].contains(b);
        const bool a_hand = t.hand[seat].contains(a), b_hand = t.hand[seat].contains(b);
        return (a_up && (b_up || b_hand)) || (a_hand && b_up);
    }
    if (t.seat_to_move() != seat) return false;
    switch (move.kind) {
        case MoveKind::Throw:
            if (t.just_this_card() && !same_cards(move.cards, t.offer)) return false;
            return throw_is_legal(t, seat, move.cards);
        case MoveKind::Accept: return t.just_this_card() && throw_is_legal(t, seat, t.offer);
        case MoveKind::Decline: return t.just_this_card();
        case MoveKind::PickUp:
            // The opening states are excluded, so the first move cannot be a pick-up.
            if (t.state != State::UserTurn && t.state != State::OpponentTurn) return false;
            return !t.Pile.empty() && (t.pickup_on || t.waiting_for_pickup || t.computer[seat] || t.seat_must_pick_up(seat));
        case MoveKind::TurnOver:
            return !t.just_this_card() && move.cards.size() == 1 && t.must_turn_over(seat) &&
                   t.facedown[seat].contains(move.cards[0]);
        case MoveKind::Swap: break;
    }
    return false;
}

// An illegal move leaves the table untouched and returns no events, while every legal one adds at
// least one, so an empty result means refusal.
Events apply(Table& t, int seat, const Move& move) {
    Events events;
    if (!legal(t, seat, move)) return events;
    switch (move.kind) {
        case MoveKind::Swap: {
            int a = move.cards[0], b = move.cards[1];
            if (t.hand[seat].contains(a)) std::swap(a, b);
            // Two face-up cards fail this test: no card changes zone, and only the event is
            // reported.
            if (t.hand[seat].contains(b)) {
                // a lies face up, b in the hand: they change zones.
                t.faceup[seat].remove(a);
                t.hand[seat].push_back(a);
                t.hand[seat].remove(b);
                t.faceup[seat].push_back(b);
            }
            events.add(EventKind::Swapped, seat).cards = move.cards;
            break;
        }
        case MoveKind::Throw: throw_cards(t, seat, move.cards, events); break;
        case MoveKind::Accept: throw_cards(t, seat, t.offer, events); break;
        case MoveKind::Decline: pass_turn(t, events); break;
        case MoveKind::PickUp: {
            events.add(EventKind::PickedUp, seat).cards = t.Pile;
            t.hand[seat].append(t.Pile);
            t.Pile.clear();
            // Cleared before pass_turn, which is the place that raises this flag for the seat
            // receiving the turn.
            t.waiting_for_pickup = false;
            pass_turn(t, events);
            break;
        }
        case MoveKind::TurnOver: {
            const int card = move.cards[0];
            t.facedown[seat].remove(card);
            t.hand[seat].push_back(card);
            events.add(EventKind::TurnedOver, seat).cards.push_back(card);
            // On a pile topped by id 5, a 7, turning over id 18, also a 7, makes an offer; id 9, a
            // Jack, ends the turn and stays in the hand. On an empty pile or a 2 the turn stays,
            // to throw the card.
            if (t.Pile.empty() || top_value(t.Pile) == 2) {
                events.add(EventKind::MustThrow, seat).cards.push_back(card);
            } else if (top_value(t.Pile) == card_value_of(card)) {
                t.offer = {card};
                t.offer_source = OfferSource::FaceDown;
                events.add(EventKind::Offer, seat, PileEffect::None, OfferSource::FaceDown).cards.push_back(card);
            } else {
                pass_turn(t, events);
            }
            break;
        }
    }
    return events;
}

// The deck is in id order, so it has to be shuffled before deal.
Table new_table(bool sevens_on, bool pickup_on) {
    Table t;
    for (int id = 0; id < card_count; ++id) t.Deck.push_back(id);
    t.sevens_on = sevens_on;
    t.pickup_on = pickup_on;
    return t;
}

// Deals from the back of the deck, three cards per seat and row, the face-down rows first. A full
// deck gives out 18 cards and keeps 34.
void deal(Table& t, int first_seat) {
    const int order[2] = {first_seat, 1 - first_seat};
    for (auto* row : {&t.facedown, &t.faceup, &t.hand})
        for (int seat : order)
            for (int i = 0; i < 3 && !t.Deck.empty(); ++i) {
                (*row)[seat].push_back(t.Deck.back());
                t.Deck.pop_back();
            }
    t.state = State::Rearranging;
}

// Call it once the swaps are done: the opener is chosen from the hands as they stand, and leaving
// the rearranging state ends swapping.
void start_play(Table& t) {
    t.state = opening_seat(t.hand[0], t.hand[1]) == 0 ? State::UserOpens : State::OpponentOpens;
}

}  // namespace valcor
