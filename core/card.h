#pragma once
// One playing card: a picture object on the table with a fixed id and value.
#include "platform/node.h"
#include "platform/picture.h"

namespace valcor {

inline constexpr int card_count = 52;
// The art numbers its faces so that each run of 13 ids is one suit, 2 to Ace.
inline constexpr int card_value_of(int id) { return 2 + id % 13; }

struct Card {
    int id = 0;
    int value = 0;
    bool faceUp = false;
    bool highlighted = false;
    Node* node = nullptr;
    PicturePtr face_image;
    PicturePtr back_image;

    void SetFaceUp();
    void SetFaceDown();
    void SetFace(bool up) { up ? SetFaceUp() : SetFaceDown(); }
    void Highlight();
    void unHighlight();
    // The lift of a selected card; the returns do not check that the card was lifted.
    void RaiseUp();
    void returnHand();
    void returnFaceupcard() { returnHand(); }
};

}  // namespace valcor
