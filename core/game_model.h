#pragma once
// The game as plain data: the table as card ids in the nine zones with the flags the rules read,
// every move as a value, and `legal` and `apply` with the events that follow a move. Both tables,
// the computer and the server play through it; none of it knows about pictures, sounds or texts.
//
// Seats are player numbers: 0 is the user (bottom of the screen), 1 the other player.
#include <array>
#include <cstddef>

#include "core/card_list.h"
#include "core/play_rules.h"

namespace valcor {

// The numbers are the ones the saved game stores (and both tables show as `state`); 6 is unused.
enum class State : int {
    Dealing = 0,
    Rearranging = 1,
    UserOpens = 2,
    OpponentOpens = 3,
    UserTurn = 4,
    OpponentTurn = 5,
    UserWon = 7,
    OpponentWon = 8,
};

// Where the cards that the game offers to add came from.
enum class OfferSource { Drawn, FaceUp, FaceDown };

struct Table {
    CardList Deck;  // the last id is the top card
    CardList Pile;  // bottom first
    CardList Cleared;
    std::array<CardList, 2> hand, faceup, facedown;

    State state = State::Dealing;
    bool sevens_on = false;
    bool pickup_on = false;
    // A seat played by the computer gets no offers, and takes its first face-down card by itself.
    std::array<bool, 2> computer{false, true};

    // Only these cards may be thrown now: the game's offer of matching cards (`just_this_card`).
    CardList offer;
    OfferSource offer_source = OfferSource::Drawn;
    // The seat to move has nothing to throw and must take the pile.
    bool waiting_for_pickup = false;
    // The cards the latest throw drew.
    CardList lastdealt;

    bool just_this_card() const { return !offer.empty(); }
    // 0 or 1 while a seat is to move; -1 during the deal, the rearranging and after the end.
    int seat_to_move() const;
    bool over() const { return state == State::UserWon || state == State::OpponentWon; }
    // The row a seat throws from: its hand, or its face-up row once the hand is empty.
    const CardList& playing_row(int seat) const { return hand[seat].empty() ? faceup[seat] : hand[seat]; }
    // The card of a seat may not be thrown blind: it must first turn over a face-down card.
    bool must_turn_over(int seat) const { return hand[seat].empty() && faceup[seat].empty() && !facedown[seat].empty(); }
    bool seat_must_pick_up(int seat) const { return must_pick_up(hand[seat], faceup[seat], Pile, sevens_on); }
    // Each card in exactly one of the nine zones.
    bool partitioned() const;
};

enum class MoveKind {
    Throw,     // these cards of one value onto the pile
    PickUp,    // the whole pile into the hand
    TurnOver,  // this face-down card into the hand
    Accept,    // throw the cards the game offers
    Decline,   // keep them; the turn passes
    Swap,      // rearranging: a hand card with a face-up card (two face-up cards only change places)
};

struct Move {
    MoveKind kind = MoveKind::Throw;
    CardList cards;

    static Move throw_cards(CardList cards) { return {MoveKind::Throw, cards}; }
    static Move pick_up() { return {MoveKind::PickUp, {}}; }
    static Move turn_over(int card) { return {MoveKind::TurnOver, {card}}; }
    static Move accept() { return {MoveKind::Accept, {}}; }
    static Move decline() { return {MoveKind::Decline, {}}; }
    static Move swap(int a, int b) { return {MoveKind::Swap, {a, b}}; }
};

enum class EventKind {
    Thrown,        // `cards` of `seat` landed on the pile
    Drawn,         // `seat` drew `cards` from the deck, in drawing order
    Won,           // `seat` has no card left
    Burnt,         // the pile went to Cleared: `effect` Ten or FourOfAKind; `cards` the burnt pile
    Reset,         // a 2 on top: `seat` moves again
    MoveAgain,     // after a burn or a reset `seat` moves again
    MustTurnOver,  // `seat` has no hand and no face-up card: it turns over a face-down card
    TurnedOver,    // `seat` took face-down `cards` into the hand
    MustThrow,     // the turned-over card must be thrown (the pile is empty or topped by a 2)
    Offer,         // `seat` may add `cards` (from `source`) or decline them
    PickedUp,      // `seat` took `cards`, the whole pile
    Swapped,       // rearranging: `cards` changed places
    TurnPassed,    // `seat` is now to move
    MustPickUp,    // `seat`, now to move, has nothing to throw
};

struct Event {
    EventKind kind;
    int seat = 0;
    CardList cards;
    PileEffect effect = PileEffect::None;
    OfferSource source = OfferSource::Drawn;
};

// The events of one move, in order. A move causes six at most (a throw, the draw, a burn, the
// computer turning a card over, the turn passing, the pick-up the next seat must make).
class Events {
public:
    const Event* begin() const { return events_.data(); }
    const Event* end() const { return events_.data() + size_; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const Event& operator[](std::size_t i) const { return events_[i]; }
    // A new event at the end, its cards still empty; filled in place, so that fresh lists are not
    // copied (a move is a few nanoseconds of work, a copy of a list just written is not).
    Event& add(EventKind kind, int seat, PileEffect effect = PileEffect::None, OfferSource source = OfferSource::Drawn) {
        Event& event = events_[size_ < events_.size() - 1 ? size_++ : size_];
        event.kind = kind;
        event.seat = seat;
        event.cards.clear();
        event.effect = effect;
        event.source = source;
        return event;
    }
    bool has(EventKind kind) const;

private:
    std::array<Event, 8> events_;
    std::size_t size_ = 0;
};

bool legal(const Table& table, int seat, const Move& move);
// Plays the move and everything that follows from it until a seat must choose again. An illegal
// move changes nothing and gives no events.
Events apply(Table& table, int seat, const Move& move);

// A fresh table: the 52 cards in id order in the deck (card 51 on top), every other zone empty.
Table new_table(bool sevens_on, bool pickup_on);
// Deals 18 cards from the top of the deck: three face-down, three face-up and three hand cards to
// each seat, each group to `first_seat` first; then the rearranging begins.
void deal(Table& table, int first_seat = 0);
// Ends the rearranging: the seat with the lower opening card opens (`opening_seat`).
void start_play(Table& table);

}  // namespace valcor
