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

void Flash::flash() {
    t = 0;
    start_task(blink());
}

Task Flash::blink() {
    co_await wait(1);
    while (t < 5) {
        if (index == 1) {
            button_.picture = image2;
            index = 0;
        } else {
            button_.picture = image1;
            index = 1;
        }
        co_await wait(0.25);
        ++t;
    }
}

}  // namespace valcor
