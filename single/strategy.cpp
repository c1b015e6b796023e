/*
 * Lets the persona rules, which work on lists of ids, decide for the table's Card objects. Zones
 * go in as ids, the model's function of the same name decides, and the ids it picks become
 * pointers again through cards_of.
 */
#include "single/strategy.h"

#include <algorithm>

#include "core/rules.h"

namespace valcor {

namespace {
// The card objects of `ids`, found among `from`.
Zone cards_of(const CardList& ids, const Zone& from) {
    // Keeps the order of `ids`, which for a throw is the throwing order, and leaves out an id not
    // found in `from`.
    Zone out;
    for (int id : ids) {
        const auto it = std::find_if(from.begin(), from.end(), [id](const Card* c) { return c->id == id; });
        if (it != from.end()) out.push_back(*it);
    }
    return out;
}
}  // namespace

std::pair<Zone, Zone> choose_face_up(const Zone& hand, const Zone& faceup, std::string_view persona) {
    // A card may change between hand and row, so both results are looked up in the two zones
    // together.
    Zone both = hand;
    both.insert(both.end(), faceup.begin(), faceup.end());
    const auto [new_hand, new_faceup] = choose_face_up(card_ids(hand), card_ids(faceup), persona_traits(persona));
    return {cards_of(new_hand, both), cards_of(new_faceup, both)};
}

bool computer_has_2_and_10(const Zone& hand) { return computer_has_2_and_10(card_ids(hand)); }

Card* get_computers_10(const Zone& hand) {
    const Zone ten = cards_of({get_computers_10(card_ids(hand))}, hand);
    return ten.empty() ? nullptr : ten.front();
}

Zone choose_throw(const Zone& hand, const Zone& faceup, const Zone& pile, std::string_view persona, bool sevens_on) {
    Zone both = hand;
    both.insert(both.end(), faceup.begin(), faceup.end());
    return cards_of(choose_throw(card_ids(hand), card_ids(faceup), card_ids(pile), persona_traits(persona), sevens_on),
                    both);
}

}  // namespace valcor
