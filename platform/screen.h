#pragma once
#include "platform/geometry.h"

namespace valcor {

// The screen in pixels and the layout canvas fitted to it: at least 450 x 800 units, scaled so
// both fit, so a thin phone shows a taller canvas and a landscape one a wider canvas.
class Screen {
public:
    static constexpr float min_canvas_width = 450;
    static constexpr float min_canvas_height = 800;

    void set_pixels(int width, int height) {
        width_ = width > 0 ? width : 1;
        height_ = height > 0 ? height : 1;
    }
    int width() const { return width_; }
    int height() const { return height_; }
    float aspect() const { return static_cast<float>(width_) / static_cast<float>(height_); }
    // Pixels per layout unit.
    float units_scale() const {
        const float sx = width_ / min_canvas_width, sy = height_ / min_canvas_height;
        return sx < sy ? sx : sy;
    }
    Vec2 canvas_size() const { return {width_ / units_scale(), height_ / units_scale()}; }
    // Pixel (origin top left, y down) to canvas units (origin centre, y up).
    Vec2 to_canvas(float px, float py) const {
        const float s = units_scale();
        return {(px - width_ / 2.0f) / s, (height_ / 2.0f - py) / s};
    }
    // Canvas units to the pixel (origin top left, y down) that shows them.
    Vec2 to_pixels(Vec2 canvas) const {
        const float s = units_scale();
        return {width_ / 2.0f + canvas.x * s, height_ / 2.0f - canvas.y * s};
    }
    void keep_awake(bool on) { keep_awake_ = on; }
    bool keeps_awake() const { return keep_awake_; }

private:
    int width_ = 450, height_ = 800;
    bool keep_awake_ = false;
};

}  // namespace valcor
