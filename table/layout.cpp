// Screen fitting and the layout of every zone.
#include <algorithm>
#include <array>
#include <charconv>
#include <string_view>
#include <vector>

#include "table/card_table.h"
#include "table/fitting.h"

namespace valcor {

namespace {
constexpr float pile_fan_offset = 16;
// In the units of a full-size card, before the hand's 0.4 scale.
constexpr float opponent_fan_max_step = 30;
constexpr float opponent_fan_max_width = 560;

void add_y(Node& node, float dy) {
    const Vec3 p = node.local_position();
    node.set_local_position(p.x, p.y + dy, p.z);
}
void add_anchored_y(Node& node, float dy) {
    const Vec2 p = node.anchored_position();
    node.set_anchored_position(p.x, p.y + dy);
}
// Re-parenting recomputes world positions; a card already in its area only moves to the end of
// the drawing order.
void move_under(Node& node, Node& area) {
    if (node.parent() == &area)
        node.set_as_last_sibling();
    else
        node.set_parent(area);
}
// Moving each settled card under its row to the end in turn changes nothing when every one already
// lies in its row and each row already ends with its cards in that order, as it mostly does.
// row_of is called with 0, 1, 2, ... for the settled cards in turn.
template <class RowOf>
bool rows_end_in_order(const Zone& cards, const Zone& moving, const std::array<Node*, 4>& rows, RowOf row_of) {
    std::size_t count[4] = {0, 0, 0, 0};
    RowOf first = row_of;
    int k = 0;
    for (const Card* card : cards) {
        if (contains(moving, card)) continue;
        const int row = first(k++);
        if (card->node->parent() != rows[row]) return false;
        ++count[row];
    }
    std::size_t at[4] = {0, 0, 0, 0};
    for (int r = 0; r < 4; ++r)
        if (rows[r]) at[r] = rows[r]->children().size() - count[r];
    RowOf second = row_of;
    k = 0;
    for (const Card* card : cards) {
        if (contains(moving, card)) continue;
        const int row = second(k++);
        if (rows[row]->children()[at[row]++].get() != card->node) return false;
    }
    return true;
}
// A selected card keeps its lift through a layout while the user chooses his throw.
Vec2 lift(const CardTable& table, const Card* card) {
    if (!table.user_moving() || !contains(table.selected_card, card)) return {0, 0};
    return {5, 15};
}
}  // namespace

void CardTable::place_table_container() {
    const Vec2 canvas = platform().screen.canvas_size();
    scene().root().size = canvas;
    Background->size = canvas;
    Vignette->size = canvas;
}

void CardTable::update() {
    if (screen_aspect() != aspect) size_objects();
    refresh_looks();
}

void CardTable::size_objects() {
    aspect = screen_aspect();
    place_table_container();
    PlayerPanel->set_anchored_position(-5, 60);
    PlayerCardsArea->set_local_position(0, 148);
    PlayerValcorArea->set_local_position(0, 338);
    const ShapeFit& fit = shape_fit(aspect);
    log(fit.log_name);
    card_scale = fit.card_scale;
    card_left = fit.card_left;
    max_card_x = fit.max_card_x;
    hand_offset = fit.hand_offset;
    userDirections->set_local_position(fit.userDirections.x, fit.userDirections.y);
    pickupButton->set_local_position(fit.pickupButton.x, fit.pickupButton.y);
    continueButton->set_local_position(fit.continueButton.x, fit.continueButton.y);
    DeckArea->set_local_position(fit.DeckArea.x, fit.DeckArea.y);
    PileArea->set_local_position(fit.PileArea.x, fit.PileArea.y);
    discardButton->set_local_position(fit.discardButton.x, fit.discardButton.y);
    if (undoButton) {
        undoButton->scale = fit.undo_scale;
        undoButton->set_anchored_position(fit.undo_anchored);
    }
    menuButton->scale = fit.menu_scale;
    menuButton->set_anchored_position(fit.menu_anchored);
    OpponentPanel->scale = fit.opponent_panel_scale;
    OpponentPanel->set_anchored_position(fit.opponent_panel_anchored);
    OpponentValcorArea->set_local_position(-5, 330);
    if (state > 0 && !dealing) {
        sort_hand();
        sort_deck();
    }
    fit_table_frame();
}

void CardTable::sort_hand() {
    sort_high_to_low(Playerhand);
    const int n = static_cast<int>(Playerhand.size());
    const HandLayout layout = hand_layout(n, aspect, card_left, max_card_x, hand_offset);
    card_scale *= layout.scale_factor;
    const HandMoves moves = hand_moves(n, aspect);
    add_anchored_y(*PlayerPanel, moves.PlayerPanel);
    add_anchored_y(*OpponentPanel, moves.OpponentPanel);
    add_y(*OpponentValcorArea, moves.OpponentValcorArea);
    add_y(*DeckArea, moves.middle_cards);
    add_y(*PileArea, moves.middle_cards);
    add_y(*discardButton, moves.middle_cards);
    add_y(*PlayerValcorArea, moves.PlayerValcorArea);
    add_y(*PlayerCardsArea, moves.PlayerCardsArea);
    add_y(*userDirections, moves.userDirections);
    add_y(*pickupButton, moves.pickupButton);

    float x = layout.x0, y = 0, step = layout.step;
    const int R = layout.per_row;
    int placed = 0, row = 0;
    // Each row lies in its own node, moved so that the row is centred.
    struct RowSpan {
        float first = 0, last = 0;
        bool used = false;
    } spans[4];
    const Vec2 half{card_size.x / 2 * card_scale, card_size.y / 2 * card_scale};
    Extent hand;
    const bool in_order = rows_end_in_order(Playerhand, cards_moving, hand_rows_, [R, row = 0](int k) mutable {
        if (k == R || k == 2 * R || k == 3 * R) ++row;
        return row;
    });
    for (Card* card : Playerhand) {
        if (contains(cards_moving, card)) continue;
        if (placed == R || placed == 2 * R || placed == 3 * R) {
            x -= step * R;
            y -= 170 * card_scale;
            if (n <= 11 && aspect < 0.51f) step += 19;
            ++row;
        }
        if (!in_order) move_under(*card->node, *hand_rows_[row]);
        card->SetFaceUp();
        card->node->scale = card_scale;
        const Vec2 up = lift(*this, card);
        card->node->set_local_position(x + up.x, y + up.y, 0);
        RowSpan& span = spans[row];
        if (!span.used) span.first = x;
        span.last = x;
        span.used = true;
        x += step;
        ++placed;
    }
    y = 0;
    for (int r = 0; r < 4; ++r) {
        const float centre = spans[r].used ? (spans[r].first + spans[r].last) / 2 : 0;
        hand_rows_[r]->set_local_position(-centre, 0, 0);
    }
    for (const Card* card : Playerhand) {
        if (contains(cards_moving, card)) continue;
        const Node& node = *card->node;
        const Vec3 at = node.local_position();
        hand.add(Extent::around({at.x + node.parent()->local_position().x, at.y}, half));
    }
    // An empty hand keeps the room of one card, so the table does not jump at the end of a game.
    hand_extent_ = hand.empty ? Extent::around({}, half) : hand;
    discardButton->scale = card_scale;
    sort_pile();
    sort_playerfaceup();
    sort_playerfacedown();
    sort_opponenthand();
}

void CardTable::sort_deck() {
    const DeckLayout layout{Deck.changes(), card_scale};
    if (deck_layout_ == layout) return;
    deck_layout_ = layout;
    for (std::size_t k = 0; k < Deck.size(); ++k) {
        Node& node = *Deck[k]->node;
        if (node.parent() != DeckArea) node.set_parent(*DeckArea);  // the depth orders the stack
        node.visible = true;
        Deck[k]->SetFaceDown();
        node.scale = card_scale;
        node.set_local_position(-0.1f * k, 0.1f * k, -0.1f * k);
    }
}

void CardTable::sort_pile() {
    // Moving each settled card to the end in turn leaves the area as it is when it already ends with
    // them in order, as it mostly does: then none is moved.
    const auto& children = PileArea->children();
    std::size_t settled = 0;
    for (const Card* card : Pile) settled += !contains(cards_moving, card);
    bool in_order = settled <= children.size();
    std::size_t at = in_order ? children.size() - settled : 0;
    for (const Card* card : Pile) {
        if (!in_order) break;
        if (!contains(cards_moving, card)) in_order = children[at++].get() == card->node;
    }
    for (Card* card : Pile) {
        if (contains(cards_moving, card)) continue;
        card->SetFaceUp();
        if (!in_order) move_under(*card->node, *PileArea);
        card->node->scale = card_scale;
        card->node->set_local_position(0, 0, 0);
    }
    for (Card* card : cards_moving) card->node->set_as_last_sibling();
    sort_pile_fan();
}

Extent CardTable::pile_fan_extent() const {
    const Vec2 half{card_size.x / 2 * card_scale, card_size.y / 2 * card_scale};
    Extent e = Extent::around({}, half);
    e.left -= 2 * pile_fan_offset * card_scale;
    return e;
}

void CardTable::sort_pile_fan() {
    // Copies of the cards under the top one, so the pile's own cards stay stacked as they are.
    // Run with the looks: no list is made, and a picture already shown is not set again.
    const Card* under[2] = {nullptr, nullptr};
    int found = -1;  // the top settled card has no copy
    for (auto it = Pile.rbegin(); it != Pile.rend() && found < 2; ++it) {
        if (contains(cards_moving, *it)) continue;
        if (found >= 0) under[found] = *it;
        ++found;
    }
    // Nothing else writes the copies, so they follow the two cards and the card size alone.
    const PileFan fan{{under[0], under[1]}, card_scale};
    if (pile_fan_shown_ == fan) return;
    pile_fan_shown_ = fan;
    for (int k = 1; k <= 2; ++k) {
        Node& copy = *pile_fan_->children()[k - 1];
        const Card* card = under[k - 1];
        copy.visible = card != nullptr;
        if (!card) continue;
        if (copy.picture != card->face_image) copy.picture = card->face_image;
        copy.scale = card_scale;
        copy.set_local_position(-k * pile_fan_offset * card_scale, 0, k * 0.01f);
    }
}

void CardTable::sort_row(Zone& zone, Node& area, bool face_up, float x_offset, float y, float second_snap_limit) {
    const auto slot_of = [&](float x) { return x < 0 ? 0 : x < second_snap_limit ? 1 : 2; };
    const auto slot_x = [&](int slot) { return card_left + x_offset - card_left * slot; };
    // Cards already lying in the row hold their slots; arriving cards fill the free ones from the left.
    // Either side's row area, as a card seen lying in a row.
    const auto in_a_row = [&](const Node& node) {
        return node.parent() == PlayerValcorArea || node.parent() == OpponentValcorArea;
    };
    bool taken[3] = {false, false, false};
    for (Card* card : zone)
        if (in_a_row(*card->node)) taken[slot_of(card->node->local_position().x)] = true;
    int next = 0;
    for (Card* card : zone) {
        Node& node = *card->node;
        if (!in_a_row(node)) {
            while (next < 3 && taken[next]) ++next;
            node.set_parent(area);
            card->SetFace(face_up);
            node.scale = card_scale;
            const Vec2 up = lift(*this, card);
            node.set_local_position(slot_x(next) + up.x, y + up.y, 0);
            if (next < 3) taken[next] = true;
            ++next;
        } else if (!contains(cards_moving, card)) {
            card->SetFace(face_up);
            node.scale = card_scale;
            const Vec2 up = lift(*this, card);
            node.set_local_position(slot_x(slot_of(node.local_position().x - up.x)) + up.x, y + up.y, 0);
        }
    }
}

void CardTable::sort_playerfacedown() { sort_row(PlayerFD, *PlayerValcorArea, false, 0, 0, 50); }
void CardTable::sort_playerfaceup() { sort_row(PlayerFU, *PlayerValcorArea, true, 8, 5, 50); }
void CardTable::sort_opponentfacedown() { sort_row(OpponentFD, *OpponentValcorArea, false, 0, 0, 25); }
void CardTable::sort_opponentfaceup() { sort_row(OpponentFU, *OpponentValcorArea, true, 8, -5, 25); }

void CardTable::resort_playerfaceup() {
    for (Card* card : PlayerFU) card->unHighlight();
    sort_playerfaceup();
}

void CardTable::sort_opponenthand() {
    sort_high_to_low(Opponenthand);
    const std::array<Node*, 4> area{OpponentCardsArea, nullptr, nullptr, nullptr};
    const bool in_order = rows_end_in_order(Opponenthand, cards_moving, area, [](int) { return 0; });
    int k = 0;
    for (Card* card : Opponenthand) {
        if (contains(cards_moving, card)) continue;
        if (!in_order) move_under(*card->node, *OpponentCardsArea);
        card->SetFaceDown();
        card->node->set_local_position(0.5f * k, 0, 0);
        card->node->scale = 0.4f;
        ++k;
    }
    sort_opponent_fan();
    sort_opponentfaceup();
    sort_opponentfacedown();
    update_hand_count();
}

float CardTable::opponent_fan_step() const {
    const int n = static_cast<int>(Opponenthand.size());
    return n <= 1 ? 0 : std::min(opponent_fan_max_step, opponent_fan_max_width / (n - 1));
}

float CardTable::opponent_fan_width() const {
    return opponent_fan_step() * std::max(0, static_cast<int>(Opponenthand.size()) - 1) * 0.4f;
}

void CardTable::sort_opponent_fan() {
    // The hand's own cards stay stacked; backs behind them fan out as far as the hand is large.
    // Nothing else moves the backs, so they follow the hand's size alone.
    const int n = static_cast<int>(Opponenthand.size());
    if (n == opponent_fan_cards_) return;
    opponent_fan_cards_ = n;
    Node& fan = *opponent_fan_;
    const float step = opponent_fan_step();
    const auto& backs = fan.children();
    for (int k = 0; k < static_cast<int>(backs.size()); ++k) {
        Node& back = *backs[k];
        back.visible = k >= 1 && k < n;
        if (!back.visible) continue;
        back.scale = 0.4f;
        back.set_local_position(k * step * 0.4f, 0, k * 0.001f);
    }
}

void CardTable::update_hand_count() {
    // The counts follow every layout: a label that already reads "name (count)" is left alone, and
    // the others are written in place.
    const auto show = [](Node& label, const std::string& name, std::size_t count) {
        char digits[8];
        const auto end = std::to_chars(digits, digits + sizeof digits, count).ptr;
        const std::string_view number(digits, static_cast<std::size_t>(end - digits));
        std::string& text = label.text->text;
        const std::string_view shown = text;
        if (shown.size() == name.size() + number.size() + 3 && shown.starts_with(name) &&
            shown.substr(name.size(), 2) == " (" && shown.substr(name.size() + 2, number.size()) == number &&
            shown.back() == ')')
            return;
        text.assign(name).append(" (").append(number).append(")");
    };
    show(*player_name_text_, player_name, Playerhand.size());
    show(*opponent_name_text_, opponent, Opponenthand.size());
}

void CardTable::highlight_player_turn(int turn) {
    if (turn == 0) play_sound("YourTurn");
    const int active = turn == 0 ? 0 : 1;
    // A picture already shown is not assigned again: each assignment is two atomic counts.
    const auto show = [](Node& node, const PicturePtr& picture) {
        if (node.picture != picture) node.picture = picture;
    };
    show(*panel_avatars_[active], GoldRing);
    show(*panel_avatar_buttons_[active], BlueInner);
    show(*panel_avatars_[1 - active], BlueRing);
    show(*panel_avatar_buttons_[1 - active], GrayInner);
}

}  // namespace valcor
