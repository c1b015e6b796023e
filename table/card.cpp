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

// Counted only when the flag or the frame shown changes: the tables take highlights off cards
// that have none all the time, and the looks would be worked out again for nothing.
void Card::Highlight() { set_highlight(true); }
void Card::unHighlight() { set_highlight(false); }

void Card::set_highlight(bool on) {
    const bool changes = highlighted != on || (node && node->outline != on);
    highlighted = on;
    if (node) node->outline = on;
    if (changes && highlight_changes) ++*highlight_changes;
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
