// Fits the table to the screen: the bands of the table (the other player's panel and hand, their
// rows, the deck and pile with the status line, the user's rows and hand, the user's panel) are
// stacked top to bottom with even gaps, and the whole table is scaled so that the tallest stack
// and the widest band fit with a margin. The zones keep their own layout inside their bands.
#include <algorithm>

#include "table/card_table.h"
#include "table/table_frame.h"

namespace valcor {

namespace {
constexpr float band_gap = 14;
constexpr float side_margin = 14;
constexpr Vec2 narrow_design{570, 900};
constexpr Vec2 wide_design{560, 960};
constexpr float fan_card_scale = 0.4f;

Vec2 xy(Vec3 p) { return {p.x, p.y}; }
Vec2 half_size(const Node& node) { return {node.size.x * node.scale / 2, node.size.y * node.scale / 2}; }
Extent box_at(const Node& node) { return Extent::around(xy(node.local_position()), half_size(node)); }
}  // namespace

Extent CardTable::row_extent(Vec2 area, float face_up_y) const {
    const float hw = card_size.x / 2 * card_scale, hh = card_size.y / 2 * card_scale;
    // Three slots of face-down cards with the face-up ones a little offset and, for the user, lifted.
    Extent e = Extent::around({area.x, area.y}, {0, hh});
    e.left = area.x + card_left - hw;
    e.right = area.x - card_left + 8 + hw + (face_up_y > 0 ? 5 : 0);
    e.bottom = area.y + std::min(0.0f, face_up_y) - hh;
    e.top = area.y + std::max(0.0f, face_up_y) + hh + (face_up_y > 0 ? 15 : 0);
    return e;
}

void CardTable::fit_table_frame() {
    const Vec2 canvas = platform().screen.canvas_size();
    const bool wide = aspect >= 0.58f;
    const Vec2 design = wide ? wide_design : narrow_design;

    // The other player's panel with its ring, and the fan of their hand beside it or below it.
    const float ps = OpponentPanel->scale;
    const Vec2 op = OpponentPanel->anchored_position();
    Extent top_band{op.x - (122 + 36) * ps, op.y - 36 * ps, op.x + 125 * ps, op.y + 36 * ps, false};
    const Vec2 fan_card{card_size.x * fan_card_scale / 2, card_size.y * fan_card_scale / 2};
    const Vec2 fan_at = opponent_fan_beside_panel() ? Vec2{top_band.right + 14 + fan_card.x, op.y}
                                                    : Vec2{op.x + 22 * ps, top_band.bottom - 6 - fan_card.y};
    OpponentCardsArea->set_anchored_position(fan_at);
    Extent fan = Extent::around(fan_at, fan_card);
    fan.right += opponent_fan_width();
    top_band.add(fan);

    const Extent opponent_band = row_extent(xy(OpponentValcorArea->local_position()), -5);

    for (Node* slot : {deck_slot_, pile_slot_})
        slot->size = {card_size.x * card_scale + 10, card_size.y * card_scale + 10};
    Extent middle;
    for (const Node* slot : {deck_slot_, pile_slot_})
        middle.add(box_at(*slot).moved(xy(slot->parent()->local_position())));
    middle.add(box_at(*discardButton));
    middle.add(box_at(*pickupButton));
    middle.add(pile_fan_extent().moved(xy(PileArea->local_position())));
    // The counts sit on the top right corners of the deck and the pile.
    const Vec2 corner{card_size.x / 2 * card_scale - 6, card_size.y / 2 * card_scale - 4};
    for (Node* badge : {DeckCount, PileCount}) {
        const Vec3 area = (badge == DeckCount ? DeckArea : PileArea)->local_position();
        badge->set_local_position(area.x + corner.x, area.y + corner.y, -1);
        middle.add(box_at(*badge));
    }
    // Room for two lines of status, and the other player's last move under them.
    const Vec3 status = userDirections->local_position();
    const float line = userDirections->text->font_size * 1.25f;
    middle.add(Extent::around({status.x, status.y}, {userDirections->size.x / 2, line}));
    lastMove->set_local_position(status.x, status.y - line - 4 - lastMove->size.y / 2, 0);
    middle.add(box_at(*lastMove));

    Extent player_band = row_extent(xy(PlayerValcorArea->local_position()), 5);
    player_band.add(hand_extent_.moved(xy(PlayerCardsArea->local_position())));

    const Vec2 pp = PlayerPanel->anchored_position();
    const float bottom_band = pp.y + 36 * PlayerPanel->scale;

    const float stack = -top_band.bottom + opponent_band.height() + middle.height() + player_band.height() +
                        bottom_band + 4 * band_gap;
    const float widest = std::max({top_band.centred_width(), opponent_band.centred_width(), middle.centred_width(),
                                   player_band.centred_width()}) +
                         2 * side_margin;

    // The corner buttons stand above the table when the top band would reach under them.
    const auto corner_depth = [&](float s) {
        float depth = 0;
        for (const Node* corner : {menuButton, undoButton}) {
            if (!corner) continue;
            const Vec3 at = corner->local_position();
            const float half_w = corner->size.x * corner->scale / 2, half_h = corner->size.y * corner->scale / 2;
            const bool under = at.x - half_w < top_band.right * s && top_band.left * s < at.x + half_w;
            if (under) depth = std::max(depth, canvas.y / 2 - (at.y - half_h) + 4);
        }
        return depth;
    };
    const float fitted = std::min({canvas.x / design.x, canvas.y / design.y, canvas.x / widest, canvas.y / stack});
    float inset = corner_depth(fitted);
    const float s = std::min(fitted, (canvas.y - inset) / stack);
    inset = std::max(inset, corner_depth(s));

    Table->scale = s;
    Table->size = {canvas.x / s, (canvas.y - inset) / s};
    Table->set_local_position(0, -inset / 2, 0);

    const float spare = std::max(0.0f, (Table->size.y - stack) / 4);
    const float gap = band_gap + spare;
    float depth = -top_band.bottom + gap;  // from the table's top edge down
    OpponentSide->set_anchored_position(0, -depth - opponent_band.top);
    depth += opponent_band.height() + gap;
    Middle->set_anchored_position(0, Table->size.y / 2 - depth - middle.top);
    PlayerSide->set_anchored_position(0, bottom_band + gap - player_band.bottom);
}

}  // namespace valcor
