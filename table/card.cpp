#include "table/card.h"

namespace valcor {

// The layouts turn every card of a zone; one already showing its side keeps its picture untouched.
void Card::SetFaceUp() {
    faceUp = true;
    if (node && node->picture != face_image) node->picture = face_image;
}

void Card::SetFaceDown() {
    faceUp = false;
    if (node && node->picture != back_image) node->picture = back_image;
}

void Card::Highlight() {
    highlighted = true;
    if (highlight_changes) ++*highlight_changes;
    if (node) node->outline = true;
}

void Card::unHighlight() {
    highlighted = false;
    if (highlight_changes) ++*highlight_changes;
    if (node) node->outline = false;
}

void Card::RaiseUp() {
    if (!node) return;
    const Vec3 p = node->local_position();
    node->set_local_position(p.x + 5, p.y + 15, 0);
}

void Card::returnHand() {
    if (node) {
        const Vec3 p = node->local_position();
        node->set_local_position(p.x - 5, p.y - 15, 0);
    }
    unHighlight();
}

}  // namespace valcor
