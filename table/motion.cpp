// Card flights and the blinking of the discard button.
#include "table/card_table.h"

namespace valcor {

Task CardTable::Deal_Card(Card& card, Node& target_area, float target_x, float target_y, float target_z, bool faceup,
                          bool shrink) {
    Node& node = *card.node;
    node.set_parent(target_area, true);
    float size = node.scale;
    cards_moving.push_back(&card);
    const Vec3 start = node.local_position();
    const float dx = (target_x - start.x) / 12, dy = (target_y - start.y) / 12;
    const float size_step = shrink ? (size - 0.4f) / 11 : 0;
    for (int step = 1; step <= 11; ++step) {
        const Vec3 p = node.local_position();
        float dz = 0;
        if (!shrink) {
            dz = step <= 7 ? 5.0f : -5.0f;  // the card rises and sinks
            if (step == 4 && faceup) card.SetFaceUp();
        }
        node.set_local_position(p.x + dx, p.y + dy, p.z + dz);
        if (shrink) {
            size -= size_step;
            node.scale = size;
        }
        co_await wait(delay);
    }
    if (shrink) node.scale = 0.4f;
    node.set_local_position(target_x, target_y, target_z);
    co_await wait(delay);
    remove_card(cards_moving, &card);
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
