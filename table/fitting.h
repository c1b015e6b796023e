#pragma once
// The four screen shape classes and the values each one gives the table.
#include "platform/geometry.h"

namespace valcor {

enum class ShapeClass { SuperThin, NormalVertical, Middle, Horizontal };

struct ShapeFit {
    ShapeClass shape;
    const char* log_name;
    float card_scale, card_left, max_card_x, hand_offset;
    Vec2 userDirections, pickupButton, continueButton, DeckArea, PileArea, discardButton;
    float undo_scale;
    Vec2 undo_anchored;
    float menu_scale;
    Vec2 menu_anchored;
    float opponent_panel_scale;
    Vec2 opponent_panel_anchored;
};

ShapeClass shape_class(float aspect);
const ShapeFit& shape_fit(float aspect);

// Rows, spacing and shrink of the user's hand for its size.
struct HandLayout {
    float x0, step;
    int per_row;
    float scale_factor;
};
HandLayout hand_layout(int cards, float aspect, float card_left, float max_card_x, float hand_offset);

// How far the big-hand layout lifts each object (added to y).
struct HandMoves {
    float PlayerPanel = 0, OpponentPanel = 0, OpponentValcorArea = 0, middle_cards = 0, PlayerValcorArea = 0,
          PlayerCardsArea = 0, userDirections = 0, pickupButton = 0;
};
HandMoves hand_moves(int cards, float aspect);

}  // namespace valcor
