#pragma once
// Draws the scene tree on the page's canvas at the screen's pixels (the device's pixel ratio), so
// text and pictures are crisp. Each frame becomes a list of operations for the page's script; a
// list equal to the last one drawn is not sent, so an unchanged frame costs the page nothing.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/node.h"
#include "platform/screen.h"

namespace valcor::web {

class CanvasRenderer {
public:
    // Returns whether the frame was drawn (false when it would look exactly like the last one).
    bool draw(const Node& root, const Screen& screen, const Node* focused);
    // The next draw() draws even if nothing changed (a picture finished loading, the tab came back).
    void invalidate() { drawn_.clear(); }

    // Operation codes of the list; the page's script reads the same numbers.
    enum Operation : int {
        Background = 1,  // r g b a vignette
        Fill = 2,        // x y w h radius r g b a
        Ring = 3,        // x y w h radius gap thickness r g b a
        Image = 4,       // serial x y w h r g b a (the tint)
        Text = 5,        // x y w h align bold pixels wrap r g b a text_offset text_length
        TextLine = 6,    // x top pixels bold r g b a text_offset text_length
        Clip = 7,        // x y w h
        Unclip = 8,
    };

private:
    friend class TreePainter;
    void send_picture(const PicturePtr& picture);
    void forget_dropped_pictures();

    std::vector<double> operations_, drawn_;
    std::string texts_, drawn_texts_;
    // Pictures the page holds, so each is sent once and let go when the game drops it.
    std::map<std::uint64_t, std::weak_ptr<const Picture>> sent_;
    int frames_since_sweep_ = 0;
};

}  // namespace valcor::web
