#pragma once
// Card flights: a dealt or drawn card to its place, a thrown card onto the pile, and the copies
// that show a burn or a pick-up. Each is stepped by the frames that run (see Steps); a task that
// awaits one goes on when the card lands.
#include <utility>
#include <vector>

#include "platform/scheduler.h"
#include "table/card.h"

namespace valcor {

class CardTable;

// Twelve steps from where the card is to the target in its new area: rising and sinking (or, into
// the other player's small hand, shrinking), turning face up at the fourth if asked. It lands one
// step after the eleventh and leaves the cards in flight one step later.
class DealFlight final : public Steps {
public:
    DealFlight(CardTable& table, Card& card, Vec3 target, bool face_up, bool shrink);
    Taken step(bool overtaken) override;
    int steps_to_wake() const override { return landing_step - taken_; }

private:
    static constexpr int landing_step = 11;  // steps taken after the first, which is taken at once
    void move(int step);
    CardTable& table_;
    Card& card_;
    Vec3 target_;
    bool face_up_, shrink_;
    float dx_, dy_, size_, size_step_;
    int taken_ = 0;
};

// Twelve steps from where the card is to the middle of the pile, growing to the table's card size
// and turning face up at the fifth; at the thirteenth it lies on top of the pile.
class ThrowFlight final : public Steps {
public:
    ThrowFlight(CardTable& table, Card& card);
    Taken step(bool overtaken) override;
    int steps_to_wake() const override { return landing_step - taken_; }

private:
    static constexpr int landing_step = 12;
    void move(int step);
    CardTable& table_;
    Card& card_;
    float x_step_, y_step_, size_;
    int taken_ = 0;
};

// Copies of cards flying from one point of the table to another in twelve even steps, spread a
// little, fading or turning over half way; hidden after the last.
class GhostFlight final : public Steps {
public:
    struct Copy {
        Node* node;
        const Card* card;
    };
    enum class End { Fading, IntoHand, IntoSmallHand };
    GhostFlight(CardTable& table, std::vector<Copy> copies, Vec2 from, Vec2 to, End end);
    Taken step(bool overtaken) override;
    int steps_to_wake() const override { return -1; }

private:
    static constexpr int last_step = 12;
    void place(int step, bool overtaken);
    CardTable& table_;
    std::vector<Copy> copies_;
    Vec2 from_, to_;
    End end_;
    float end_scale_;
    int taken_ = 0;
};

}  // namespace valcor
