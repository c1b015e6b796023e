#include "single/strategy.h"

#include "core/rules.h"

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

std::pair<Zone, Zone> choose_face_up(const Zone& hand, const Zone& faceup, std::string_view persona) {
    Zone pool = hand;
    pool.insert(pool.end(), faceup.begin(), faceup.end());
    pool = SortList(pool, true);
    Zone new_hand, new_faceup;
    const FaceUpPreference preference = persona_traits(persona).face_up;
    const int preferred = preference == FaceUpPreference::Tens ? 10 : preference == FaceUpPreference::Twos ? 2 : 0;
    for (Card* card : pool)
        if (card->value == preferred && new_faceup.size() < 3) new_faceup.push_back(card);
    for (Card* card : pool) {
        if (contains(new_faceup, card) || contains(new_hand, card)) continue;
        (new_faceup.size() < 3 ? new_faceup : new_hand).push_back(card);
    }
    return {new_hand, new_faceup};
}

bool computer_has_2_and_10(const Zone& hand) {
    return how_many_in_hand(hand, 2) > 0 && how_many_in_hand(hand, 10) > 0;
}

Card* get_computers_10(const Zone& hand) {
    for (Card* card : hand)
        if (card->value == 10) return card;
    return nullptr;
}

namespace {
Zone all_of_value(const Zone& cards, int value) {
    Zone out;
    for (Card* card : cards)
        if (card->value == value) out.push_back(card);
    return out;
}
}  // namespace

Zone choose_throw(const Zone& hand, const Zone& faceup, const Zone& pile, std::string_view persona, bool sevens_on) {
    const int to_beat = pile.empty() ? 3 : top_value(pile);
    Card* found = !hand.empty()     ? get_lowest_greater_than_or_equal_to(hand, to_beat, pile, sevens_on)
                  : !faceup.empty() ? get_lowest_greater_than_or_equal_to(faceup, to_beat, pile, sevens_on)
                                    : nullptr;
    if (!found) return {};
    const int v = found->value;
    if (hand.empty()) return all_of_value(faceup, v);
    const PersonaTraits traits = persona_traits(persona);
    if ((v | 8) != 10) {
        switch (traits.plain) {
            case PlainThrow::FoundAlone: return {found};
            case PlainThrow::HighAloneOnPile:
                return v > 12 && !pile.empty() ? Zone{found} : all_of_value(hand, v);
            case PlainThrow::AllOfValue: return all_of_value(hand, v);
        }
    }
    if (computer_has_2_and_10(hand) && traits.two_or_ten != TwoOrTen::FoundCard) {
        switch (traits.two_or_ten) {
            case TwoOrTen::AlwaysTen: return {get_computers_10(hand)};
            case TwoOrTen::FoundUpToEightCards: return {pile.size() <= 8 ? found : get_computers_10(hand)};
            default: return {!pile.empty() && top_value(pile) <= 9 ? found : get_computers_10(hand)};
        }
    }
    return {found};
}

}  // namespace valcor
