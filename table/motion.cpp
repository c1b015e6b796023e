// Card flights and the blinking of the discard button.
#include "table/card_table.h"

namespace valcor {

DealFlight& CardTable::Deal_Card(Card& card, Node& target_area, float target_x, float target_y, float target_z,
                                 bool faceup, bool shrink) {
    card.node->set_parent(target_area, true);
    cards_moving.push_back(&card);
    return scene().scheduler().add_steps(
        std::make_unique<DealFlight>(*this, card, Vec3{target_x, target_y, target_z}, faceup, shrink));
}

Flash::Flash(Scene& scene, Node& button, PicturePtr first, PicturePtr second)
    : Controller(scene), image1(std::move(first)), image2(std::move(second)), button_(button) {}

namespace {
// After a second, the button's two pictures take turns every quarter second, five times. Counted as
// waits are, so the window shows each change when a task waiting the same time would.
class Blink final : public Steps {
public:
    explicit Blink(Flash& flash, Node& button) : Steps(0.25, true), flash_(flash), button_(button) {}
    Taken step(bool) override {
        // Another flash may have started meanwhile; both count on the same blinks.
        if (!first_) ++flash_.t;
        first_ = false;
        if (flash_.t >= 5) return {false, false};
        if (flash_.index == 1) {
            button_.picture = flash_.image2;
            flash_.index = 0;
        } else {
            button_.picture = flash_.image1;
            flash_.index = 1;
        }
        return {true, false};
    }
    int steps_to_wake() const override { return -1; }

private:
    Flash& flash_;
    Node& button_;
    bool first_ = true;
};
}  // namespace

void Flash::flash() {
    t = 0;
    scene().scheduler().add_steps(std::make_unique<Blink>(*this, button_), 1);
}

}  // namespace valcor
