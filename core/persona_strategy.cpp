#include "core/persona_strategy.h"

namespace valcor {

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
    const int preferred = traits.face_up == FaceUpPreference::Tens ? 10 : traits.face_up == FaceUpPreference::Twos ? 2 : 0;
    for (int id : pool)
        if (card_value_of(id) == preferred && new_faceup.size() < 3) new_faceup.push_back(id);
    for (int id : pool) {
        if (new_faceup.contains(id) || new_hand.contains(id)) continue;
        (new_faceup.size() < 3 ? new_faceup : new_hand).push_back(id);
    }
    return {new_hand, new_faceup};
}

bool computer_has_2_and_10(const CardList& hand) { return hand.count_value(2) > 0 && hand.count_value(10) > 0; }

int get_computers_10(const CardList& hand) {
    int ten = -1;
    for (int id : hand)
        if (card_value_of(id) == 10) ten = std::max(ten, id);
    return ten;
}

namespace {
CardList all_of_value(const CardList& cards, int value) {
    CardList out;
    for (int id : cards)
        if (card_value_of(id) == value) out.push_back(id);
    return out;
}

// As the hand is held, high to low: among cards of one value the higher id first.
CardList all_of_value_held(const CardList& hand, int value) {
    unsigned suits = 0;
    for (int id : hand)
        if (card_value_of(id) == value) suits |= 1u << (id / 13);
    CardList out;
    for (int suit = 3; suit >= 0; --suit)
        if (suits >> suit & 1) out.push_back(value - 2 + 13 * suit);
    return out;
}
}  // namespace

CardList choose_throw(const CardList& hand, const CardList& faceup, const CardList& pile, const PersonaTraits& traits,
                      bool sevens_on) {
    const int to_beat = pile.empty() ? 3 : top_value(pile);
    const int found = !hand.empty()     ? get_lowest_greater_than_or_equal_to(hand, to_beat, pile, sevens_on)
                      : !faceup.empty() ? get_lowest_greater_than_or_equal_to(faceup, to_beat, pile, sevens_on)
                                        : -1;
    if (found < 0) return {};
    const int v = card_value_of(found);
    if (hand.empty()) return all_of_value(faceup, v);
    if ((v | 8) != 10) {
        switch (traits.plain) {
            case PlainThrow::FoundAlone: return {found};
            case PlainThrow::HighAloneOnPile: return v > 12 && !pile.empty() ? CardList{found} : all_of_value_held(hand, v);
            case PlainThrow::AllOfValue: return all_of_value_held(hand, v);
        }
    }
    if (computer_has_2_and_10(hand)) {
        switch (traits.two_or_ten) {
            case TwoOrTen::FoundCard: break;
            case TwoOrTen::AlwaysTen: return {get_computers_10(hand)};
            case TwoOrTen::FoundUpToEightCards: return {pile.size() <= 8 ? found : get_computers_10(hand)};
            case TwoOrTen::TenOnEmptyOrHighPile:
                return {!pile.empty() && top_value(pile) <= 9 ? found : get_computers_10(hand)};
        }
    }
    return {found};
}

Move computer_move(const Table& t, int seat, const PersonaTraits& traits) {
    const CardList& hand = t.hand[seat];
    // The very first throw of the game is the opening card alone; after a reset or a burn the
    // opener goes on as in any turn.
    if (t.Pile.empty() && t.Cleared.empty()) {
        const int lowest = get_lowest_greater_than_or_equal_to(hand, 3, t.Pile, t.sevens_on);
        if (lowest >= 0) return Move::throw_cards({lowest});
    }
    const CardList cards = choose_throw(hand, t.faceup[seat], t.Pile, traits, t.sevens_on);
    return cards.empty() ? Move::pick_up() : Move::throw_cards(cards);
}

void arrange_face_up(Table& t, int seat, const PersonaTraits& traits) {
    auto [hand, faceup] = choose_face_up(t.hand[seat], t.faceup[seat], traits);
    t.hand[seat] = hand;
    t.faceup[seat] = faceup;
}

}  // namespace valcor
