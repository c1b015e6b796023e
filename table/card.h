#pragma once
// One playing card on the table: the picture object that shows the card with this id. The game
// itself knows the card by its id alone (core/card_list.h).
#include <cstdint>

#include "platform/node.h"
#include "platform/picture.h"
#include "core/card_list.h"

namespace valcor {

struct Card {
    int id = 0;
    int value = 0;
    bool faceUp = false;
    bool highlighted = false;
    Node* node = nullptr;
    PicturePtr face_image;
    PicturePtr back_image;
    // Counts the highlights set and taken off that changed the card, for what follows them (one
    // count for the table).
    std::uint64_t* highlight_changes = nullptr;

    void SetFaceUp();
    void SetFaceDown();
    void SetFace(bool up) { up ? SetFaceUp() : SetFaceDown(); }
    void Highlight();
    void unHighlight();
    // The lift of a selected card; the returns do not check that the card was lifted.
    void RaiseUp();
    void returnHand();
    void returnFaceupcard() { returnHand(); }

private:
    void set_highlight(bool on);
};

}  // namespace valcor
