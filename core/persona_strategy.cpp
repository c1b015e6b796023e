/*
 * Chooses the computer's cards from a persona's three traits and the state of the table. The first
 * trait steers which cards lie face up, the other two steer what is thrown from the hand.
 * computer_move deals with the opening card first, then asks choose_throw and turns an empty
 * answer into a pick-up. Only arrange_face_up writes to the table; the rest return their choice
 * for the caller to play.
 */
#include "core/persona_strategy.h"

#include "core/card_ranks.h"

namespace valcor {

// Names match exactly, including case, so a misspelt name plays with the last set of traits.
PersonaTraits persona_traits(std::string_view p) {
    using F = FaceUpPreference;
    using P = PlainThrow;
    using T = TwoOrTen;
    if (p == "Talbin" || p == "Fayella") return {F::None, P::FoundAlone, T::FoundCard};
    if (p == "Ostrel" || p == "Holdwin") return {F::Twos, P::AllOfValue, T::AlwaysTen};
    if (p == "Corvella") return {F::None, P::AllOfValue, T::FoundCard};
    if (p == "Adanne") return {F::Tens, P::HighAloneOnPile, T::FoundUpToEightCards};
    if (p == "Ilvena") return {F::Tens, P::HighAloneOnPile, T::TenOnEmptyOrHighPile};
    if (p == "Dravin") return {F::None, P::AllOfValue, T::AlwaysTen};
    // Brannic, Mirelda, Ellowyn, Thaddor and any other name.
    return {F::None, P::AllOfValue, T::TenOnEmptyOrHighPile};
}

std::pair<CardList, CardList> choose_face_up(const CardList& hand, const CardList& faceup, const PersonaTraits& traits) {
    CardList pool = hand;
    pool.append(faceup);
    pool = SortList(pool, true);
    CardList new_hand, new_faceup;
    // 0 is no card's value, so without a preference the first loop takes nothing.
    const int preferred = traits.face_up == FaceUpPreference::Tens ? 10 : traits.face_up == FaceUpPreference::Twos ? 2 : 0;
    for (int id : pool)
        if (card_value_of(id) == preferred && new_faceup.size() < 3) new_faceup.push_back(id);
    // The pool runs high to low, so the free face-up places go to the highest cards left. With a
    // preference for tens, the values 14, 13, 10, 9, 5, 4 give the row 10, 14, 13 and the hand 9,
    // 5, 4.
    for (int id : pool) {
        if (new_faceup.contains(id) || new_hand.contains(id)) continue;
        (new_faceup.size() < 3 ? new_faceup : new_hand).push_back(id);
    }
    return {new_hand, new_faceup};
}

namespace {
bool has_2_and_10(std::uint64_t ranks) { return (ranks & ranks_of_value(2)) && (ranks & ranks_of_value(10)); }
// The first 10 of the hand as it is held, high to low (the 10 with the highest id); -1 without one.
int highest_10(std::uint64_t ranks) {
    const std::uint64_t tens = ranks & ranks_of_value(10);
    return tens ? id_of_rank(63 - std::countl_zero(tens)) : -1;
}

CardList all_of_value(const CardList& cards, int value) {
    CardList out;
    for (int id : cards)
        if (card_value_of(id) == value) out.push_back(id);
    return out;
}

}  // namespace

CardList choose_throw(const CardList& hand, const CardList& faceup, const CardList& pile, const PersonaTraits& traits,
                      bool sevens_on) {
    // An empty pile asks for 3 rather than 0, which keeps 2s in reserve there too.
    const int to_beat = pile.empty() ? 3 : top_value(pile);
    const bool sevens = sevens_active(pile, sevens_on);
    // Persona traits play no part once the hand is empty: every face-up card of the found value
    // goes. With both rows empty the result is empty as well, so a face-down card has to be turned
    // over before asking.
    if (hand.empty()) {
        const int found = faceup.empty() ? -1 : lowest_playable(ranks_of(faceup), to_beat, sevens);
        return found < 0 ? CardList{} : all_of_value(faceup, card_value_of(found));
    }
    // The hand is looked at once, as one bit per card.
    const std::uint64_t held = ranks_of(hand);
    const int found = lowest_playable(held, to_beat, sevens);
    if (found < 0) return {};
    const int v = card_value_of(found);
    // Only 2 and 10 give 10 here (2 | 8 = 10, 10 | 8 = 10), while 8 | 8 stays 8. Each case of the
    // switch returns, so the code below sees just those two values.
    if ((v | 8) != 10) {
        switch (traits.plain) {
            case PlainThrow::FoundAlone: return {found};
            case PlainThrow::HighAloneOnPile:
                // A king or an ace goes out singly on a pile, but all together on an empty one.
                return v > 12 && !pile.empty() ? CardList{found} : cards_of_value_high_first(held, v);
            case PlainThrow::AllOfValue: return cards_of_value_high_first(held, v);
        }
    }
    // The last trait matters only when both values are held; otherwise the found card goes alone.
    if (has_2_and_10(held)) {
        switch (traits.two_or_ten) {
            case TwoOrTen::FoundCard: break;
            case TwoOrTen::AlwaysTen: return {highest_10(held)};
            case TwoOrTen::FoundUpToEightCards: return {pile.size() <= 8 ? found : highest_10(held)};
            // On a 9 the found card goes; on a jack or an empty pile the highest 10 does.
            case TwoOrTen::TenOnEmptyOrHighPile: return {!pile.empty() && top_value(pile) <= 9 ? found : highest_10(held)};
        }
    }
    return {found};
}

Move computer_move(const Table& t, int seat, const PersonaTraits& traits) {
    const CardList& hand = t.hand[seat];
    // The very first throw of the game is the opening card alone; after a reset or a burn the
    // opener goes on as in any turn.
    if (t.Pile.empty() && t.Cleared.empty()) {
        // A hand of 4, 4, 9 opens with one 4 even for a persona that throws all of a value. An
        // empty hand gives -1 and falls through to the ordinary choice.
        const int lowest = get_lowest_greater_than_or_equal_to(hand, 3, t.Pile, t.sevens_on);
        if (lowest >= 0) return Move::throw_cards({lowest});
    }
    const CardList cards = choose_throw(hand, t.faceup[seat], t.Pile, traits, t.sevens_on);
    return cards.empty() ? Move::pick_up() : Move::throw_cards(cards);
}

void arrange_face_up(Table& t, int seat, const PersonaTraits& traits) {
    // Both new lists are complete before either row is overwritten, so no card is lost between
    // them.
    auto [hand, faceup] = choose_face_up(t.hand[seat], t.faceup[seat], traits);
    t.hand[seat] = hand;
    t.faceup[seat] = faceup;
}

}  // namespace valcor
