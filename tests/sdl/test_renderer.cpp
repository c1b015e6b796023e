/*
 * Builds small node trees, renders them without a window and compares the resulting pixels with
 * expected colours, with a plain frame or with a separately made reference. Most tests go through
 * a helper that keeps a screen, a root node and a renderer together, so a test adds nodes, draws
 * and probes points in canvas units. The tests of caching drive a draw context directly instead,
 * where the order of scene and frame calls decides what is kept, and they check byte and font
 * counts. The last two tests check that the frame fingerprint reacts to visible changes and that
 * picture blending matches SDL byte for byte.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "platform/sdl/draw_context.h"
#include "platform/sdl/image_ops.h"
#include "platform/sdl/sdl_app.h"
#include "platform/widgets.h"
#include "tests/sdl/pixels.h"

namespace valcor {
namespace {

constexpr Color red{220, 30, 40, 255};
constexpr Color blue{30, 60, 220, 255};

// At 450 x 800 pixels a canvas unit is one pixel: canvas (x, y) is column 225 + x, row 400 - y.
struct Frame {
    Screen screen;
    Node root;
    sdl::Renderer renderer;
    // The root takes its size from the screen once, here. A test that changes the screen's pixels
    // afterwards has to set the root size again before drawing.
    Frame() { root.size = screen.canvas_size(); }
    PicturePtr draw(const Node* focused = nullptr) { return renderer.draw_offscreen(root, screen, focused); }
};

// The y axis is flipped because canvas y grows upwards and picture rows grow downwards. On a 450 x
// 800 frame, canvas (-80, 100) becomes column 225 - 80 = 145 and row 400 - 100 = 300. The casts
// drop the fraction.
Color at_canvas(const Picture& frame, float x, float y, float units_scale = 1) {
    return pixel(frame, static_cast<int>(frame.width() / 2.0f + x * units_scale),
                 static_cast<int>(frame.height() / 2.0f - y * units_scale));
}

// Pixels that differ from the plain background inside a pixel box.
int ink(const Picture& frame, const Picture& background, int x0, int y0, int x1, int y1) {
    // The box is half open, so x1 and y1 are not counted, and it is cut to the frame so a caller
    // may pass edges beyond it. Both pictures are read at the same coordinates, so the background
    // must be at least as large as the frame. Channel differences within the tolerance of 12 do
    // not count as ink.
    int count = 0;
    for (int y = std::max(0, y0); y < std::min(frame.height(), y1); ++y)
        for (int x = std::max(0, x0); x < std::min(frame.width(), x1); ++x)
            if (!near(pixel(frame, x, y), pixel(background, x, y), 12)) ++count;
    return count;
}

TEST(Renderer, FillsNodeBoxesAndLeavesTheFeltElsewhere) {
    struct Case {
        const char* what;
        float parent_scale;
        Vec2 position, size;
        // Expected box in canvas units: centre and half extents.
        Vec2 centre, half;
    };
    // The parent's scale applies to both the child's position and its size. In the last case (30,
    // -20) doubles to a centre of (60, -40), and a 30 x 20 box becomes 60 x 40, which gives half
    // extents of 30 and 20.
    const Case cases[] = {
        {"centred", 1, {0, 0}, {100, 60}, {0, 0}, {50, 30}},
        {"offset up and left", 1, {-80, 100}, {40, 40}, {-80, 100}, {20, 20}},
        {"inside a doubled parent", 2, {30, -20}, {30, 20}, {60, -40}, {30, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Frame frame;
        Node& holder = make_node(frame.root, "Holder");
        holder.scale = c.parent_scale;
        make_panel(holder, "Box", c.position, c.size, red, 0);
        const PicturePtr drawn = frame.draw();
        ASSERT_TRUE(drawn);
        ASSERT_EQ(drawn->width(), 450);
        ASSERT_EQ(drawn->height(), 800);
        // Probes stay a few units away from the edge, so the exact edge pixels are not tested. For
        // the first case the inner corner probes lie at x = ±47 and y = ±27, and the outer ones at
        // x = ±54 or y = ±34.
        const float inside = 3, outside = 4;
        for (const Vec2 d : {Vec2{0, 0}, Vec2{-1, -1}, Vec2{1, 1}, Vec2{-1, 1}, Vec2{1, -1}}) {
            const float x = c.centre.x + d.x * (c.half.x - inside), y = c.centre.y + d.y * (c.half.y - inside);
            EXPECT_TRUE(near(at_canvas(*drawn, x, y), red)) << "inside at " << x << "," << y;
        }
        // Outside, only the middle of each side is probed: one component of d is zero, which keeps
        // the other coordinate at the box's centre.
        for (const Vec2 d : {Vec2{-1, 0}, Vec2{1, 0}, Vec2{0, -1}, Vec2{0, 1}}) {
            const float x = c.centre.x + d.x * (c.half.x + outside), y = c.centre.y + d.y * (c.half.y + outside);
            EXPECT_TRUE(near(at_canvas(*drawn, x, y), theme::felt)) << "outside at " << x << "," << y;
        }
    }
}

TEST(Renderer, BackgroundIsTheRootFillWithADarkerRim) {
    Frame frame;
    PicturePtr felt = frame.draw();
    EXPECT_TRUE(near(at_canvas(*felt, 0, 0), theme::felt));
    const Color corner = pixel(*felt, 2, 2);
    // The corner's green must be at least 21 below the felt's, a gap wide enough that a slight
    // colour difference cannot pass for a vignette.
    EXPECT_LT(corner.g + 20, theme::felt.g) << "the vignette darkens the corners";

    // The same frame is drawn a second time, so the new fill has to replace the felt of the
    // earlier draw.
    frame.root.fill = blue;
    PicturePtr own = frame.draw();
    EXPECT_TRUE(near(at_canvas(*own, 0, 0), blue));
}

TEST(Renderer, PicturesStretchToTheBoxAndTakeTheTint) {
    // Four colours in a 2 x 2 picture, stretched over 100 x 100 units.
    const std::vector<std::uint8_t> quad = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    struct Case {
        Color tint;
        Color top_left, bottom_right;
        bool drawn;
    };
    // The tint multiplies channel by channel. With (255, 128, 0) white turns into (255, 128, 0),
    // while red keeps its 255 and has nothing in the other channels to lose. A tint with zero
    // alpha leaves the felt showing.
    const Case cases[] = {
        {{255, 255, 255, 255}, {255, 0, 0, 255}, {255, 255, 255, 255}, true},
        {{255, 128, 0, 255}, {255, 0, 0, 255}, {255, 128, 0, 255}, true},
        {{255, 255, 255, 0}, {}, {}, false},
    };
    for (const Case& c : cases) {
        Frame frame;
        Node& image = make_image(frame.root, "Image", Picture::pixels(2, 2, quad), {0, 0}, {100, 100});
        image.tint = c.tint;
        const PicturePtr drawn = frame.draw();
        if (!c.drawn) {
            EXPECT_TRUE(near(at_canvas(*drawn, -25, 25), theme::felt));
            continue;
        }
        // The centres of the four stretched pixels lie 25 units from the middle. A probe 40 units
        // out is beyond them, so it reads one pure colour even where neighbouring pixels are
        // blended.
        EXPECT_TRUE(near(at_canvas(*drawn, -40, 40), c.top_left, 10)) << at_canvas(*drawn, -40, 40);
        EXPECT_TRUE(near(at_canvas(*drawn, 40, -40), c.bottom_right, 10)) << at_canvas(*drawn, 40, -40);
        EXPECT_TRUE(near(at_canvas(*drawn, 0, 60), theme::felt));
    }
}

TEST(Renderer, SvgPicturesAreRasterisedCrisplyAtEachSize) {
    // Red left half, blue right half: at any drawn size the two columns beside the seam are pure.
    const auto halves = Picture::svg(
        "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10' viewBox='0 0 10 10'>"
        "<rect x='0' y='0' width='5' height='10' fill='#ff0000'/>"
        "<rect x='5' y='0' width='5' height='10' fill='#0000ff'/></svg>");
    for (const int pixels_wide : {450, 900}) {
        SCOPED_TRACE(pixels_wide);
        Frame frame;
        // Multiplying before dividing keeps the height exact: 450 * 16 / 9 is 800 and 900 * 16 / 9
        // is 1600. The root size set when the frame was built belongs to the default screen, so it
        // is taken again after this call.
        frame.screen.set_pixels(pixels_wide, pixels_wide * 16 / 9);
        frame.root.size = frame.screen.canvas_size();
        // 100 units wide, at x from -50 to 50; the seam is at the screen's centre column.
        make_image(frame.root, "Halves", halves, {0, 0}, {100, 100});
        const PicturePtr drawn = frame.draw();
        const float scale = frame.screen.units_scale();
        const int seam = drawn->width() / 2, row = drawn->height() / 2;
        // The low tolerance is the point of the check. A picture rasterised at another size and
        // then stretched would mix red and blue in the columns next to the seam.
        EXPECT_TRUE(near(pixel(*drawn, seam - 1, row), {255, 0, 0, 255}, 4)) << pixel(*drawn, seam - 1, row);
        EXPECT_TRUE(near(pixel(*drawn, seam, row), {0, 0, 255, 255}, 4)) << pixel(*drawn, seam, row);
        // The box edges follow the scale. On the 900 pixel screen the seam is column 450, and a
        // scale of 2 would put the edges at columns 350 and 550.
        const int left = seam - static_cast<int>(50 * scale), right = seam + static_cast<int>(50 * scale);
        EXPECT_TRUE(near(pixel(*drawn, left, row), {255, 0, 0, 255}, 4));
        EXPECT_TRUE(near(pixel(*drawn, right - 1, row), {0, 0, 255, 255}, 4));
        EXPECT_TRUE(near(pixel(*drawn, left - 2, row), theme::felt));
        EXPECT_TRUE(near(pixel(*drawn, right + 1, row), theme::felt));
    }
}

TEST(Renderer, APictureFarLargerThanTheScreenShowsTheSamePart) {
    // Opaque quadrants with a ring across their corner: 2600 units square over a 450 x 800 screen.
    const std::string svg =
        "<svg xmlns='http://www.w3.org/2000/svg' width='260' height='260' viewBox='0 0 260 260'>"
        "<rect width='130' height='130' fill='#d02020'/><rect x='130' width='130' height='130' fill='#2040d0'/>"
        "<rect y='130' width='130' height='130' fill='#20a040'/><rect x='130' y='130' width='130' height='130' fill='#e0c020'/>"
        "<circle cx='130' cy='130' r='20' fill='none' stroke='#ffffff' stroke-width='6'/></svg>";
    Frame frame;
    make_image(frame.root, "Huge", Picture::svg(svg), {0, 0}, {2600, 2600});
    const PicturePtr drawn = frame.draw();
    // The reference is the whole drawing at full size, 2600 x 2600 pixels. Its centre (1300, 1300)
    // falls on the screen's centre (225, 400), so screen pixel (x, y) is compared with (1075 + x,
    // 900 + y). The ring's stroke runs from 170 to 230 pixels out from the centre, so curved edges
    // are among what is compared.
    const sdl::SurfacePtr whole = sdl::rasterize_svg(svg, 2600, 2600);
    ASSERT_TRUE(drawn && whole);
    const PicturePtr expected = sdl::to_picture(*whole);
    int differing = 0;
    for (int y = 0; y < 800; y += 3)
        for (int x = 0; x < 450; x += 3)
            if (!near(pixel(*drawn, x, y), pixel(*expected, 1300 - 225 + x, 1300 - 400 + y), 8)) ++differing;
    // Every third pixel both ways gives 150 x 267 = 40050 samples, so fewer than 40 may differ,
    // about one in a thousand. That leaves room for small differences along the ring's edges but
    // not for a shifted or blurred picture.
    EXPECT_LT(differing, 40) << differing;
}

TEST(Renderer, ScenesShareWhatTheyDrawAndLetGoOfWhatOnlyTheOldOnesUsed) {
    const auto disc = [](const char* colour) {
        return std::string("<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'><circle cx='5' cy='5' r='5' fill='") +
               colour + "'/></svg>";
    };
    auto context = sdl::DrawContext::offscreen(450, 800);
    ASSERT_TRUE(context);
    // A kept picture costs four bytes a pixel, so one 100 x 100 disc is 40000 bytes.
    const std::size_t one = 100 * 100 * 4;
    const PixelBox box{10, 10, 100, 100};
    context->begin_frame(-1);
    context->picture(*Picture::svg(disc("red")), box, {255, 255, 255, 255});
    context->picture(*Picture::svg(disc("blue")), box, {255, 255, 255, 255});
    context->end_frame();
    EXPECT_EQ(context->cached_bytes(), 2 * one);

    // Starting a scene does not have to free anything by itself. The count is read after
    // end_frame, when the red disc has been drawn again and the blue one has not, so only one
    // disc's bytes may remain.
    context->begin_scene();
    // The second pass checks that the count is stable: drawing the same content in a later frame
    // of the scene must neither add a copy nor drop the one in use.
    for (int frame = 0; frame < 2; ++frame) {
        context->begin_frame(-1);
        // The same file read again by the new scene is a new picture of the same content.
        context->picture(*Picture::svg(disc("red")), box, {255, 255, 255, 255});
        context->end_frame();
        EXPECT_EQ(context->cached_bytes(), one) << frame;
    }

    // Far larger than the target, only the part shown is kept.
    context->begin_frame(-1);
    context->picture(*Picture::svg(disc("green")), {-1000, -1000, 2600, 2600}, {255, 255, 255, 255});
    context->end_frame();
    // The allowance is the 450 x 800 target with 128 extra pixels in each direction, 578 x 928 x 4
    // = 2145536 bytes, plus the red disc. The full 2600 x 2600 picture would take 27040000 bytes.
    EXPECT_LE(context->cached_bytes(), one + std::size_t{(450 + 128) * (800 + 128) * 4});
}

TEST(Renderer, PicturesKeptAreBoundedByTwoScreenfulsOfTheTarget) {
    for (const auto& [w, h] : {std::pair{450, 800}, std::pair{1080, 1920}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        auto context = sdl::DrawContext::offscreen(w, h);
        ASSERT_TRUE(context);
        // At 450 x 800 the budget is 2880000 bytes, which holds 72 pictures, and the loop runs for
        // 92 frames. At 1080 x 1920 it is 16588800 bytes, which holds 414, and the loop runs for
        // 434. The 20 extra frames force pictures out.
        const std::size_t budget = 2u * w * h * 4, one = 100 * 100 * 4;
        // One new picture a frame: none of the earlier ones is in use, so the oldest go.
        for (std::size_t i = 0; i < budget / one + 20; ++i) {
            context->begin_frame(-1);
            const std::vector<std::uint8_t> rgba(one, static_cast<std::uint8_t>(i));
            context->picture(*Picture::pixels(100, 100, rgba), {10, 10, 100, 100}, {255, 255, 255, 255});
            context->end_frame();
            ASSERT_LE(context->cached_bytes(), budget) << i;
        }
        // The lower bound shows that no more is dropped than needed: at the end there is less than
        // one picture's worth of unused budget.
        EXPECT_GT(context->cached_bytes(), budget - one);
    }
}

TEST(Renderer, FontsOnlyOldScenesUsedAreClosedAndTheirTextComesBackTheSame) {
    auto context = sdl::DrawContext::offscreen(450, 800);
    ASSERT_TRUE(context);
    // A font is counted by its weight and pixel size together. The title's three lines therefore
    // need three fonts, while the options line shares the regular 28 pixel one.
    struct Line {
        const char* text;
        bool bold;
        int pixels;
    };
    const std::vector<Line> title_scene = {{"Valcor", true, 64}, {"Play", false, 28}, {"Score 12", false, 18}};
    const std::vector<Line> options_scene = {{"Sound", false, 28}};
    const auto draw = [&](const std::vector<Line>& lines) {
        context->begin_frame(-1);
        // The background covers what the previous call drew, so the pixels returned depend only on
        // the lines passed in. The title's lines start at rows 20, 104 and 152.
        context->background(blue, 0);
        int y = 20;
        for (const Line& line : lines) {
            context->blit(context->text(line.text, line.bold, line.pixels, Align::Left, 0), 20, y, {255, 255, 255, 255});
            y += line.pixels + 20;
        }
        context->end_frame();
        return context->read_pixels();
    };
    const PicturePtr first = draw(title_scene);
    ASSERT_TRUE(first);
    EXPECT_EQ(context->open_fonts(), 3u);

    // The options screen shows one size: the title's two others are closed once it has drawn.
    context->begin_scene();
    draw(options_scene);
    EXPECT_EQ(context->open_fonts(), 1u);
    // A second frame with the same text must leave the font open, although its text could by now
    // come from a kept picture.
    draw(options_scene);
    EXPECT_EQ(context->open_fonts(), 1u);

    // A text whose picture is still kept counts as a use of its font.
    context->begin_scene();
    // The first line was already drawn in the previous scene and the second needs a size that was
    // closed, so two fonts are expected: regular 28 and regular 18.
    draw({{"Sound", false, 28}, {"Volume", false, 18}});
    EXPECT_EQ(context->open_fonts(), 2u);

    // Back on the title, what was closed is opened again and draws the same pixels.
    context->begin_scene();
    const PicturePtr again = draw(title_scene);
    ASSERT_TRUE(again);
    EXPECT_EQ(context->open_fonts(), 3u);
    EXPECT_EQ(again->rgba(), first->rgba());
}

TEST(Renderer, InAWindowAPictureChangingSizeIsDrawnFromASizeMadeUntilItSettles) {
    const auto square = Picture::svg(
        "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'><rect width='10' height='10' fill='#dc1e28'/></svg>");
    auto context = sdl::DrawContext::offscreen(450, 800);
    ASSERT_TRUE(context);
    // The cast comes first so the product is computed as std::size_t. Sides of 100, 112 and 120
    // give 40000, 50176 and 57600 bytes.
    const auto bytes = [](int side) { return static_cast<std::size_t>(side) * side * 4; };
    struct Step {
        const char* what;
        int budget;  // 12 as in a window; -1 offscreen
        int side;
        // Whether the frame drew the picture from a size made earlier instead of its exact size.
        bool stood_in;
        std::size_t cached;
    };
    // The steps share one context and depend on their order. Size 112 is only stood in for when it
    // first appears, and is made when the next frame asks for it again. At 106 neither kept size
    // fits exactly, so one of them is stretched and the cached bytes stay as they were.
    const Step steps[] = {
        {"first drawn: made at once", 12, 100, false, bytes(100)},
        {"growing", 12, 104, true, bytes(100)},
        {"still growing", 12, 112, true, bytes(100)},
        {"settled at its size", 12, 112, false, bytes(100) + bytes(112)},
        {"shrinking back", 12, 106, true, bytes(100) + bytes(112)},
        {"offscreen frames are always exact", -1, 120, false, bytes(100) + bytes(112) + bytes(120)},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        context->begin_frame(step.budget);
        context->background(blue, 0);
        const float side = static_cast<float>(step.side);
        context->picture(*square, {10, 10, side, side}, {255, 255, 255, 255});
        context->end_frame();
        EXPECT_EQ(context->stood_in(), step.stood_in);
        EXPECT_EQ(context->cached_bytes(), step.cached);
        // Whichever size is drawn, it fills the box it is drawn in.
        const PicturePtr drawn = context->read_pixels();
        ASSERT_TRUE(drawn);
        // The far probe tells stretching from drawing at the old size. At a side of 104 it reads
        // column 112, but an unstretched 100 pixel picture starting at column 10 would end at
        // column 109.
        EXPECT_TRUE(near(pixel(*drawn, 10 + step.side - 2, 10 + step.side - 2), red, 8));
        EXPECT_TRUE(near(pixel(*drawn, 11, 11), red, 8));
        EXPECT_FALSE(near(pixel(*drawn, 10 + step.side + 2, 10 + step.side + 2), red, 8));
    }
}

TEST(Renderer, TextInksItsBoxOnTheAlignedSide) {
    struct Case {
        Align align;
        std::string text;
        bool wrap;
        bool ink_left, ink_right;  // in the outer quarters of the 400-unit box
        // Least distance between the first and last inked rows. It tells one line from several: 15
        // suits a single line of size 30, while 70 and 45 need the text to run over more lines.
        int min_ink_rows;
    };
    const Case cases[] = {
        {Align::Left, "Valcor", false, true, false, 15},
        {Align::Right, "Valcor", false, false, true, 15},
        {Align::Center, "Valcor", false, false, false, 15},
        {Align::Center, "one\ntwo\nthree", false, false, false, 70},
        {Align::Left, "a long line of words that cannot fit on one line of this box", true, true, true, 45},
    };
    // The vignette makes the background vary from place to place, so ink is measured against an
    // empty frame instead of one felt colour.
    Frame plain;
    const PicturePtr background = plain.draw();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Frame frame;
        Node& label = make_label(frame.root, "Label", c.text, {0, 0}, {400, 200}, 30, theme::text, c.align);
        label.text->wrap = c.wrap;
        const PicturePtr drawn = frame.draw();
        // Box columns 25..425, rows 300..500.
        EXPECT_EQ(ink(*drawn, *background, 25, 300, 125, 500) > 0, c.ink_left);
        EXPECT_EQ(ink(*drawn, *background, 325, 300, 425, 500) > 0, c.ink_right);
        EXPECT_GT(ink(*drawn, *background, 25, 300, 425, 500), 100);
        // These start values make an empty label fail: with no inked row, last - first is -801.
        int first = 800, last = -1;
        for (int y = 300; y < 500; ++y)
            if (ink(*drawn, *background, 25, y, 425, y + 1) > 0) first = std::min(first, y), last = std::max(last, y);
        EXPECT_GE(last - first, c.min_ink_rows);
        EXPECT_EQ(ink(*drawn, *background, 0, 0, 450, 290), 0) << "nothing outside the box";
    }
}

TEST(Renderer, HiddenNodesAndTheirChildrenDrawNothing) {
    Frame plain;
    const PicturePtr background = plain.draw();

    Frame frame;
    Node& hidden = make_panel(frame.root, "Hidden", {0, 0}, {200, 200}, red);
    make_panel(hidden, "Child", {50, 50}, {100, 100}, blue);
    make_label(hidden, "Caption", "hello", {0, -50}, {200, 40});
    // Only the parent is hidden. The child panel and the caption keep their own settings, so they
    // can disappear only through their parent.
    hidden.visible = false;
    const PicturePtr drawn = frame.draw();
    EXPECT_EQ(drawn->rgba(), background->rgba());

    // Showing the node again proves that the nodes would have drawn something, so the equality
    // above was not met by an empty tree.
    hidden.visible = true;
    EXPECT_NE(frame.draw()->rgba(), background->rgba());
}

TEST(Renderer, ScrollPartsClipAndShiftTheirChildren) {
    // A 200-unit window on a 600-unit list: red on top, blue below.
    struct Case {
        float offset;
        Color seen;
    };
    for (const Case c : {Case{0, red}, Case{300, blue}}) {
        SCOPED_TRACE(c.offset);
        Frame frame;
        Node& list = make_node(frame.root, "List", {0, 0}, {200, 200});
        // The window covers y from 100 down to -100. The red panel reaches from 100 to -200 and
        // the blue one from -200 to -500. An offset of 300 moves both up by 300, so blue then
        // spans 100 to -200 and fills the window.
        list.scroll = ScrollPart{c.offset, 600};
        make_panel(list, "Top", {0, -50}, {200, 300}, red, 0);
        make_panel(list, "Bottom", {0, -350}, {200, 300}, blue, 0);
        const PicturePtr drawn = frame.draw();
        EXPECT_TRUE(near(at_canvas(*drawn, 0, 0), c.seen));
        EXPECT_TRUE(near(at_canvas(*drawn, 0, 96), c.seen));
        EXPECT_TRUE(near(at_canvas(*drawn, 0, -96), c.seen));
        // Without clipping both probes could catch a panel: at offset 300 red would lie above the
        // window, from 100 to 400, and at offset 0 it would reach below it, down to -200.
        EXPECT_TRUE(near(at_canvas(*drawn, 0, 105), theme::felt)) << "clipped above";
        EXPECT_TRUE(near(at_canvas(*drawn, 0, -105), theme::felt)) << "clipped below";
    }
}

TEST(Renderer, OutlineFramesTheBoxOutside) {
    Frame frame;
    Node& card = make_panel(frame.root, "Card", {0, 0}, {100, 140}, theme::cream, 0);
    const PicturePtr plain = frame.draw();
    card.outline = true;
    card.outline_color = Color{255, 214, 64, 255};
    const PicturePtr framed = frame.draw();
    EXPECT_TRUE(near(at_canvas(*framed, 0, 0), theme::cream));
    // The card ends at x = 50 and y = -70, so these probes sit 3 units outside it. The same point
    // is felt in the frame drawn before the outline was set, and the probe at x = 70 shows that
    // the outline stays narrow.
    EXPECT_TRUE(near(at_canvas(*framed, 53, 0), card.outline_color, 30)) << at_canvas(*framed, 53, 0);
    EXPECT_TRUE(near(at_canvas(*framed, 0, -73), card.outline_color, 30)) << at_canvas(*framed, 0, -73);
    EXPECT_TRUE(near(at_canvas(*plain, 53, 0), theme::felt));
    EXPECT_TRUE(near(at_canvas(*framed, 70, 0), theme::felt));
}

TEST(Renderer, SwitchesAndSlidersShowTheirState) {
    Frame frame;
    Node& on = make_toggle(frame.root, "On", true, "", {-100, 200}, {70, 36});
    Node& off = make_toggle(frame.root, "Off", false, "", {100, 200}, {70, 36});
    // The value is placed within its own range. A quarter of 0 to 1 lies at x = -50 on a 200 unit
    // slider centred on 0, and 75 of 0 to 100 lies at x = 50 on the other.
    Node& low = make_slider(frame.root, "Low", 0.25f, 0, 1, "", {0, 0}, {200, 36});
    Node& high = make_slider(frame.root, "High", 75, 0, 100, "", {0, -100}, {200, 36});
    (void)on, (void)off, (void)low, (void)high;
    const PicturePtr drawn = frame.draw();
    // The track's free end shows its colour: the left end when on (knob right), the right end when off.
    EXPECT_TRUE(near(at_canvas(*drawn, -100 - 28, 200), theme::gold, 12)) << at_canvas(*drawn, -128, 200);
    EXPECT_FALSE(near(at_canvas(*drawn, 100 + 28, 200), theme::gold, 40)) << at_canvas(*drawn, 128, 200);
    EXPECT_TRUE(near(at_canvas(*drawn, 100 - 18, 200), Color{250, 248, 240, 255}, 12)) << "knob on the left";
    // Gold runs from the slider's left end to its value; the knob sits at the value.
    EXPECT_TRUE(near(at_canvas(*drawn, -80, 0), theme::gold, 12));
    // This point is to the right of the low slider's value at -50, so the gold must have ended
    // before it.
    EXPECT_FALSE(near(at_canvas(*drawn, 60, 0), theme::gold, 40));
    EXPECT_TRUE(near(at_canvas(*drawn, 30, -100), theme::gold, 12));
    EXPECT_TRUE(near(at_canvas(*drawn, -50, 0), Color{250, 248, 240, 255}, 12)) << "knob at a quarter";
}

TEST(Renderer, InputsShowPlaceholderTextAndACaretWhenFocused) {
    Frame plain;
    const PicturePtr background = plain.draw();
    Frame frame;
    Node& field = make_input(frame.root, "Name", "Your name", "", {0, 0}, {300, 60});
    const PicturePtr idle = frame.draw();
    // Focus is passed to the draw call, so the same unchanged node gives both pictures and any
    // difference between them comes from focus alone.
    const PicturePtr focused = frame.draw(&field);
    // Field spans columns 75..375, rows 370..430; the caret sits at the left padding.
    EXPECT_TRUE(near(pixel(*idle, 80, 372), Color{250, 250, 245, 255}));
    EXPECT_GT(ink(*idle, *background, 85, 380, 250, 420), 50) << "placeholder drawn";
    // Differences are split at column 90. Those in the first 15 columns of the field count as the
    // caret; one anywhere else would mean that focus also altered the placeholder or the rest of
    // the field.
    int caret_changes = 0, elsewhere = 0;
    for (int y = 370; y < 430; ++y)
        for (int x = 75; x < 375; ++x)
            if (!near(pixel(*idle, x, y), pixel(*focused, x, y))) ++(x < 90 ? caret_changes : elsewhere);
    EXPECT_GT(caret_changes, 20);
    EXPECT_EQ(elsewhere, 0);

    field.input->text = "Talbin";
    const PicturePtr typed = frame.draw(&field);
    EXPECT_NE(typed->rgba(), focused->rgba());
}

}  // namespace
}  // namespace valcor

namespace valcor {
namespace {

TEST(Renderer, FingerprintFollowsEverythingDrawnAndNothingHidden) {
    struct Case {
        const char* what;
        std::function<void(Node& root, Node& shown, Node& hidden)> change;
        bool changes;
    };
    // Each change touches one property. The depth case keeps the panel at its original (10, 10)
    // and alters only the third coordinate. The last case changes nothing, so it checks that the
    // same tree gives the same fingerprint twice.
    const Case cases[] = {
        {"move", [](Node&, Node& n, Node&) { n.set_local_position(1, 0); }, true},
        {"scale a parent", [](Node& root, Node&, Node&) { root.find("Group")->scale = 1.1f; }, true},
        {"resize", [](Node&, Node& n, Node&) { n.size.x += 1; }, true},
        {"fill", [](Node&, Node& n, Node&) { n.fill = Color{1, 2, 3, 255}; }, true},
        {"picture", [](Node&, Node& n, Node&) { n.picture = Picture::pixels(1, 1, {0, 0, 0, 255}); }, true},
        {"tint", [](Node&, Node& n, Node&) { n.tint.a = 100; }, true},
        {"outline", [](Node&, Node& n, Node&) { n.outline = true; }, true},
        {"text", [](Node&, Node& n, Node&) { n.text->text = "other"; }, true},
        {"text colour", [](Node&, Node& n, Node&) { n.text->color = theme::gold; }, true},
        {"drawing order", [](Node& root, Node&, Node&) { root.find("Group")->find("Second")->set_sibling_index(0); }, true},
        {"depth", [](Node& root, Node&, Node&) { root.find("Group")->find("Second")->set_local_position(10, 10, 5); }, true},
        {"hide", [](Node&, Node& n, Node&) { n.visible = false; }, true},
        {"root fill", [](Node& root, Node&, Node&) { root.fill = theme::blue; }, true},
        {"anything under a hidden node", [](Node&, Node&, Node& h) { h.find("Inside")->fill = theme::gold; }, false},
        {"nothing", [](Node&, Node&, Node&) {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The tree is built anew for every case, so one change cannot carry over into the next
        // comparison.
        Screen screen;
        Node root;
        Node& group = make_node(root, "Group", {0, 0}, {400, 400});
        Node& shown = make_label(group, "Shown", "text", {0, 0}, {100, 40});
        make_panel(group, "Second", {10, 10}, {50, 50}, red);
        Node& hidden = make_node(root, "Hidden", {0, 0}, {100, 100});
        make_panel(hidden, "Inside", {0, 0}, {50, 50}, red);
        hidden.visible = false;
        const auto before = sdl::Renderer::fingerprint(root, screen, nullptr);
        c.change(root, shown, hidden);
        EXPECT_EQ(sdl::Renderer::fingerprint(root, screen, nullptr) != before, c.changes);
    }
    Screen screen;
    Node root;
    Node& field = make_input(root, "Field", "hint", "", {0, 0}, {200, 50});
    const auto unfocused = sdl::Renderer::fingerprint(root, screen, nullptr);
    // The focused node and the screen size are not stored in the tree, yet both affect the frame,
    // so each must change the fingerprint while the nodes stay the same.
    EXPECT_NE(sdl::Renderer::fingerprint(root, screen, &field), unfocused);
    screen.set_pixels(500, 800);
    EXPECT_NE(sdl::Renderer::fingerprint(root, screen, nullptr), unfocused);
}

}  // namespace
}  // namespace valcor

namespace valcor {
namespace {

// Offscreen, plain copies of pictures are blended by a loop of our own: it must give SDL's pixels
// exactly, at any width and alpha, so that frames and screenshots look as they always did.
TEST(Renderer, PlainPictureCopiesBlendExactlyAsSdlDoes) {
    // A fixed seed gives the same pixels on every run, so a failure can be repeated. The unsigned
    // arithmetic wraps at 32 bits by definition. Callers shift the result down because the low
    // bits of such a generator repeat after short periods.
    std::uint32_t seed = 12345;
    const auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (const auto& [w, h] : {std::pair{1, 1}, std::pair{37, 23}, std::pair{64, 9}, std::pair{203, 77}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w) * h * 4);
        for (std::size_t i = 0; i < rgba.size(); i += 4) {
            const std::uint32_t r = next() >> 8;
            rgba[i] = r & 255, rgba[i + 1] = r >> 8 & 255, rgba[i + 2] = r >> 16 & 255;
            // Runs of clear and solid pixels between the partly clear ones, as a card's corners have.
            const std::uint32_t kind = next() >> 28;
            // The top four bits give 0 to 15: 3 values in 16 make a clear pixel, 5 a solid one,
            // and the other 8 take a random alpha.
            rgba[i + 3] = kind < 3 ? 0 : kind < 8 ? 255 : static_cast<std::uint8_t>(next() >> 24);
        }
        const PicturePtr picture = Picture::pixels(w, h, rgba);
        Frame frame;
        // This is drawn before the image joins the tree, because the reference blit below needs
        // exactly the background that the renderer put under the picture.
        const PicturePtr felt = frame.draw();
        make_image(frame.root, "Picture", picture, {0, 0}, {static_cast<float>(w), static_cast<float>(h)});
        const PicturePtr drawn = frame.draw();

        // SDL's own software blit of the same pixels over the same felt.
        const int x = 225 - w / 2, y = 400 - h / 2;
        sdl::SurfacePtr target(SDL_CreateRGBSurfaceWithFormat(0, 450, 800, 32, SDL_PIXELFORMAT_ARGB8888));
        ASSERT_EQ(SDL_ConvertPixels(450, 800, SDL_PIXELFORMAT_RGBA32, felt->rgba().data(), 450 * 4, SDL_PIXELFORMAT_ARGB8888,
                                    target->pixels, target->pitch),
                  0);
        // The software renderer draws straight into the target's memory, so the surface has to
        // outlive it.
        SDL_Renderer* software = SDL_CreateSoftwareRenderer(target.get());
        const sdl::SurfacePtr source = sdl::from_pixels(*picture);
        SDL_Texture* texture = SDL_CreateTextureFromSurface(software, source.get());
        SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
        const SDL_Rect dest{x, y, w, h};
        SDL_RenderCopy(software, texture, nullptr, &dest);
        // SDL may queue drawing commands. The surface is read directly afterwards, so they have to
        // be carried out first.
        SDL_RenderFlush(software);
        std::vector<std::uint8_t> expected(450 * 800 * 4);
        SDL_ConvertPixels(450, 800, SDL_PIXELFORMAT_ARGB8888, target->pixels, target->pitch, SDL_PIXELFORMAT_RGBA32,
                          expected.data(), 450 * 4);
        // The texture belongs to the renderer, so it is destroyed first, while the renderer still
        // exists.
        SDL_DestroyTexture(texture);
        SDL_DestroyRenderer(software);
        int differing = 0;
        // All 1440000 bytes are compared without tolerance, alpha included, so pixels around the
        // picture have to match as well.
        for (std::size_t i = 0; i < expected.size(); ++i) differing += expected[i] != drawn->rgba()[i];
        EXPECT_EQ(differing, 0);
    }
}

}  // namespace
}  // namespace valcor
