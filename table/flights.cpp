#include "table/flights.h"

#include "table/card_table.h"

namespace valcor {

// The steps add to where the card is, so a card moved while it flies goes on from there.

DealFlight::DealFlight(CardTable& table, Card& card, Vec3 target, bool face_up, bool shrink)
    : Steps(table.delay), table_(table), card_(card), target_(target), face_up_(face_up), shrink_(shrink) {
    Node& node = *card.node;
    size_ = node.scale;
    const Vec3 start = node.local_position();
    dx_ = (target.x - start.x) / 12;
    dy_ = (target.y - start.y) / 12;
    size_step_ = shrink ? (size_ - 0.4f) / 11 : 0;
    move(1);
}

void DealFlight::move(int step) {
    Node& node = *card_.node;
    const Vec3 p = node.local_position();
    float dz = 0;
    if (!shrink_) {
        dz = step <= 7 ? 5.0f : -5.0f;  // the card rises and sinks
        if (step == 4 && face_up_) card_.SetFaceUp();
    }
    node.set_local_position(p.x + dx_, p.y + dy_, p.z + dz);
    if (shrink_) {
        size_ -= size_step_;
        node.scale = size_;
    }
}

Steps::Taken DealFlight::step(bool) {
    ++taken_;
    if (taken_ < landing_step) {
        move(taken_ + 1);
        return {true, false};
    }
    if (taken_ == landing_step) {
        Node& node = *card_.node;
        if (shrink_) node.scale = 0.4f;
        node.set_local_position(target_);
        return {true, true};
    }
    remove_card(table_.cards_moving, &card_);
    return {false, false};
}

ThrowFlight::ThrowFlight(CardTable& table, Card& card) : Steps(table.delay), table_(table), card_(card) {
    Node& node = *card.node;
    size_ = node.scale;
    const Vec3 from = node.local_position();
    x_step_ = -from.x / 12;
    y_step_ = -from.y / 12;
    move(1);
}

void ThrowFlight::move(int step) {
    Node& node = *card_.node;
    if (step == 5) card_.SetFaceUp();
    const Vec3 p = node.local_position();
    node.set_local_position(p.x + x_step_, p.y + y_step_, 0);
    if (size_ < table_.card_scale) {
        size_ += (table_.card_scale - 0.4f) / 12;
        node.scale = size_;
    }
}

Steps::Taken ThrowFlight::step(bool) {
    ++taken_;
    if (taken_ < landing_step) {
        move(taken_ + 1);
        return {true, false};
    }
    Node& node = *card_.node;
    card_.SetFaceUp();
    node.scale = table_.card_scale;
    node.set_local_position(0, 0, 0);
    node.set_as_last_sibling();
    remove_card(table_.cards_moving, &card_);
    return {false, true};
}

GhostFlight::GhostFlight(CardTable& table, std::vector<Copy> copies, Vec2 from, Vec2 to, End end)
    : Steps(table.delay), table_(table), copies_(std::move(copies)), from_(from), to_(to), end_(end),
      end_scale_(end == End::IntoSmallHand ? 0.4f : table.card_scale) {
    place(0, false);
}

// Where a copy lies follows from the step alone, so a step overtaken before it is shown only turns
// the copies over.
void GhostFlight::place(int step, bool overtaken) {
    const float t = step / 12.0f;
    const float card_scale = table_.card_scale;
    for (std::size_t i = 0; i < copies_.size(); ++i) {
        Node& copy = *copies_[i].node;
        // The other player's hand is face down: the copies turn half way.
        if (end_ == End::IntoSmallHand && step == 6) copy.picture = copies_[i].card->back_image;
        if (overtaken) continue;
        const float spread = (static_cast<float>(i) - copies_.size() / 2.0f) * 10;
        copy.set_local_position(from_.x + (to_.x - from_.x) * t + spread * t, from_.y + (to_.y - from_.y) * t, 0);
        copy.scale = card_scale + (end_scale_ - card_scale) * t;
        if (end_ == End::Fading) copy.tint.a = static_cast<std::uint8_t>(255 * (1 - t));
    }
}

Steps::Taken GhostFlight::step(bool overtaken) {
    ++taken_;
    if (taken_ <= last_step) {
        // The copies keep where the last step left them once hidden.
        place(taken_, overtaken && taken_ < last_step);
        return {true, false};
    }
    for (const Copy& copy : copies_) copy.node->visible = false;
    return {false, false};
}

}  // namespace valcor
