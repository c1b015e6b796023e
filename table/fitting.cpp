/*
 * Turns the screen's aspect ratio and the number of cards in the user's hand into the figures the
 * table is laid out with. The ratio picks one row of constants, whose card_left, max_card_x and
 * hand_offset are what hand_layout takes as L, M and O. hand_moves then gives the lifts that make
 * room once the hand needs a second row, so its thresholds must follow the row sizes in
 * hand_layout.
 */
#include "table/fitting.h"

namespace valcor {

// Each bound belongs to the wider class: 9:16 (0.5625) is NormalVertical, and exactly 0.8 is
// Horizontal.
ShapeClass shape_class(float aspect) {
    if (aspect < 0.51f) return ShapeClass::SuperThin;
    if (aspect < 0.58f) return ShapeClass::NormalVertical;
    if (aspect < 0.8f) return ShapeClass::Middle;
    return ShapeClass::Horizontal;
}

const ShapeFit& shape_fit(float aspect) {
    static const ShapeFit fits[] = {
        {ShapeClass::SuperThin, "Super thin...", 1, -155, -190, -5, {0, -10}, {180, 105}, {120, 110}, {-100, 110},
         {50, 110}, {50, 115}, 0.85f, {55, -40}, 0.85f, {-40, -25}, 0.9f, {25, -55}},
        {ShapeClass::NormalVertical, "Normal Verticle", 1, -160, -230, 15, {0, -10}, {185, 105}, {120, 110},
         {-100, 110}, {50, 110}, {50, 115}, 0.85f, {55, -40}, 0.85f, {-40, -25}, 1, {15, -58}},
        {ShapeClass::Middle, "Middle", 1.06f, -170, -250, 15, {0, -5}, {235, 62}, {120, 110}, {-75, 120}, {75, 120},
         {75, 125}, 1, {70, -50}, 1, {-45, -40}, 1, {10, -60}},
        // The other player's panel keeps its full size on horizontal screens too.
        {ShapeClass::Horizontal, "Horzontal", 1.06f, -170, -1200, 15, {0, -5}, {235, 62}, {120, 110}, {-75, 120},
         {75, 120}, {75, 125}, 1, {70, -50}, 1, {-45, -40}, 1, {-5, -60}},
    };
    // The class is the index, so the rows must stand in the order of the enum.
    return fits[static_cast<int>(shape_class(aspect))];
}

// L and M are negative, so steps run rightwards from x0. An empty hand still gets per_row 1.
HandLayout hand_layout(int n, float aspect, float L, float M, float O) {
    const bool wide = aspect >= 0.8f;
    if (n <= 1) return {0, 0, 1, 1};
    if (n == 2) return {0.5f * L, -L, 2, 1};
    if (n == 3) return {L - O, O - L, 3, 1};
    if (n == 4) return {1.2f * L, -0.8f * L, 4, 1};
    // M is the leftmost start allowed: with L -160 and M -230, 1.56 * L is -249.6, so five cards
    // start at -230, 115 apart.
    if (n == 5) return 1.56f * L < M ? HandLayout{M, -0.5f * M, 5, 1} : HandLayout{1.56f * L, -0.8f * L, 5, 1};
    if (n == 6) return 1.975f * L < M ? HandLayout{M, -0.4f * M, 6, 0.95f} : HandLayout{1.975f * L, -0.8f * L, 6, 1};
    if (wide) {
        if (n <= 8) return {2.2f * L, -0.75f * L, n, 1};
        if (n <= 12) return {1.975f * L, -0.8f * L, 6, 0.85f};
        if (n <= 14) return {1.975f * L, -0.7f * L, 7, 0.8f};
        if (n <= 16) return {1.975f * L, -0.6f * L, 8, 0.75f};
        if (n <= 24) return {3.35f * L, -0.6f * L, 12, 0.75f};
        if (n <= 30) return {3.85f * L, -0.6f * L, 15, 0.7f};
        return {3.9f * L, -0.46f * L, 18, 0.65f};
    }
    if (n <= 12) return {M, -0.41f * M, 6, 0.8f};
    if (n <= 14) return {M, -0.34f * M, 7, 0.75f};
    if (n <= 24) return {M, -0.3f * M, 8, 0.65f};
    if (n <= 30) return {M - 10, -0.25f * M, 10, 0.58f};
    return {M - 10, -0.24f * M, 10, 0.5f};
}

HandMoves hand_moves(int n, float aspect) {
    const bool wide = aspect >= 0.8f;
    // These hands still fit in one row.
    if (n < 7 || (wide && n < 9)) return {};
    if (n <= 16) return wide ? HandMoves{-5, 5, 25, 55, 110, 135, 80, 80} : HandMoves{-5, 5, 25, 55, 90, 115, 70, 70};
    if (wide) return {-5, 0, 25, 60, 110, 135, 80, 80};
    // Upright screens need three rows from 17 cards and a fourth from 31.
    if (n <= 30) return {-5, 0, 25, 60, 120, 180, 85, 70};
    return {-5, 0, 25, 60, 125, 215, 85, 70};
}

}  // namespace valcor
