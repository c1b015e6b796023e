/*
 * Checks that drawing only what changed gives the same pixels as drawing the whole frame. A busy
 * table of nodes goes through a fixed list of changes; after each one, a renderer that keeps its
 * earlier frames is compared with one that draws everything anew. This is done for offscreen
 * frames, for a window whose back buffer is lost at each present, and for a software window whose
 * surface keeps its pixels. One more test drives the draw context directly and checks which
 * rectangles it redraws. The changes add up on one tree, so their order matters.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/sdl/draw_context.h"
#include "platform/sdl/sdl_app.h"
#include "platform/sdl/window_renderer.h"
#include "platform/widgets.h"
#include "tests/sdl/pixels.h"

namespace valcor {
namespace {

// A busy table: overlapping cards, texts, controls, a scrolled list and a stretched raw picture.
void build_table(Node& root) {
    const PicturePtr back = asset_picture("cards/back.svg");
    Node& table = make_node(root, "Table", {0, 0}, root.size);
    for (int i = 0; i < 10; ++i) {
        // Cards 0, 3, 6 and 9 show the back and the others a face. They stand 33.3 units apart but
        // are 80 wide, so neighbours overlap and moving one uncovers another, at positions that
        // are not whole pixels.
        Node& card = make_image(table, "Card" + std::to_string(i),
                                i % 3 ? asset_picture("cards/card_" + std::to_string(2 + i) + ".svg") : back,
                                {-160.0f + i * 33.3f, -250}, {80, 112});
        card.corner_radius = 6;
    }
    for (int i = 0; i < 4; ++i) make_image(table, "Pile" + std::to_string(i), back, {60.0f + i * 3, 10.0f + i * 2}, {80, 112});
    // Two cards of one look at one place: taking either away must still show the other.
    make_image(table, "TwinA", back, {-120, 40}, {80, 112});
    make_image(table, "TwinB", back, {-120, 40}, {80, 112});
    std::vector<std::uint8_t> checks(8 * 8 * 4);
    for (int i = 0; i < 64; ++i) {
        const bool dark = (i / 8 + i % 8) % 2 != 0;
        for (int c = 0; c < 3; ++c) checks[i * 4 + c] = dark ? 40 : 220;
        // Alpha runs from 120 to 183, so the picture is see-through throughout: what lies under it
        // must be redrawn first, and blending it twice over old pixels would show.
        checks[i * 4 + 3] = static_cast<std::uint8_t>(120 + i);
    }
    make_image(table, "Photo", Picture::pixels(8, 8, std::move(checks)), {150, 150}, {90, 70});
    make_panel(root, "Status", {0, 370}, {430, 44}).text = TextPart{"Your turn... throw a card", 22};
    make_label(root, "Counts", "Hand 10  Deck 4", {140, -375}, {160, 50}, 16, theme::text_dim, Align::Right);
    make_toggle(root, "Sound", true, "", {-170, 220});
    make_slider(root, "Speed", 0.4f, 0, 1, "", {60, 220}, {200, 36});
    make_input(root, "Code", "Game code", "", {0, 300}, {240, 50});
    Node& list = make_node(root, "List", {-150, 120}, {120, 100});
    // The list is 100 high and its rows are 30 apart, from 30 down to -90. Row4 starts out below
    // the lower edge, so clipping and scrolling both matter.
    list.scroll = ScrollPart{0, 300};
    for (int i = 0; i < 5; ++i) make_label(list, "Row" + std::to_string(i), "Row " + std::to_string(i), {0, 30.0f - i * 30}, {120, 30}, 18);
}

// Throws on an unknown path, so a renamed node ends the test with the path in the message instead
// of a null dereference.
Node& at(Node& root, const char* path) {
    Node* node = root.find_path(path);
    if (!node) throw std::runtime_error(std::string("no node ") + path);
    return *node;
}

// Moves by a distance from the present position and keeps z, so repeated shifts of one card add
// up.
void shift(Node& node, float dx, float dy) {
    const Vec3 p = node.local_position();
    node.set_local_position(p.x + dx, p.y + dy, p.z);
}

// One step of a sequence: what names it in failure messages, and apply edits the tree in place.
struct Change {
    const char* what;
    std::function<void(Node& root)> apply;
};

// Steps build on the ones before: the twins must be hidden before they come back, and the pop-up
// must be made before it goes. Run the whole list once per tree, since the pop-up step adds a node
// each time. The resize test picks steps 0, 1, 2, 10 and 27 by index, so inserting or reordering
// steps changes what it plays.
const std::vector<Change>& changes() {
    static const std::vector<Change> list = {
        {"nothing", [](Node&) {}},
        {"a card moves by a fraction of a pixel", [](Node& r) { shift(at(r, "Table/Card4"), 0.37f, -0.6f); }},
        {"a card flies across others", [](Node& r) { shift(at(r, "Table/Card1"), 140, 190); }},
        {"a card goes under its neighbours", [](Node& r) { at(r, "Table/Card6").set_sibling_index(0); }},
        {"a card comes on top", [](Node& r) { at(r, "Table/Card2").set_as_last_sibling(); }},
        {"one of two alike cards goes", [](Node& r) { at(r, "Table/TwinB").visible = false; }},
        {"the other one goes too", [](Node& r) { at(r, "Table/TwinA").visible = false; }},
        {"both come back", [](Node& r) { at(r, "Table/TwinA").visible = at(r, "Table/TwinB").visible = true; }},
        {"a card over the stretched picture", [](Node& r) { at(r, "Table/Card9").set_local_position(150, 140); }},
        {"and off it again, partly off the screen", [](Node& r) { at(r, "Table/Card9").set_local_position(200, -390); }},
        {"a text changes", [](Node& r) { at(r, "Status").text->text = "Opponent's turn"; }},
        {"a count grows wider", [](Node& r) { at(r, "Counts").text->text = "Hand 10  Deck 4\nPile 12"; }},
        {"a card is tinted", [](Node& r) { at(r, "Table/Card5").tint = Color{170, 170, 170, 255}; }},
        {"a card fades", [](Node& r) { at(r, "Table/Card5").tint = Color{255, 255, 255, 120}; }},
        {"a card is outlined", [](Node& r) { at(r, "Table/Card3").outline = true; }},
        {"the outlined card lifts", [](Node& r) { shift(at(r, "Table/Card3"), 0, 18); }},
        {"a button is held down", [](Node& r) { at(r, "Status").pressed = true; }},
        {"the switch and the slider move", [](Node& r) {
             at(r, "Sound").toggle->on = false;
             at(r, "Speed").slider->value = 0.8f;
         }},
        {"the list scrolls", [](Node& r) { at(r, "List").scroll->offset = 37; }},
        {"a scrolled row changes", [](Node& r) { at(r, "List/Row2").text->text = "Row two"; }},
        {"text is typed", [](Node& r) { at(r, "Code").input->text = "AB12"; }},
        {"a pop-up dims the table", [](Node& r) {
             Node& popup = make_panel(r, "Popup", {0, 0}, {300, 200});
             // A modal node affects the look of the whole table behind it, so this small panel
             // changes pixels far outside its own rectangle.
             popup.modal = true;
             popup.text = TextPart{"Leave the game?", 24};
         }},
        {"a card moves under the pop-up", [](Node& r) { shift(at(r, "Table/Card7"), -30, 25); }},
        {"the pop-up goes", [](Node& r) { at(r, "Popup").visible = false; }},
        {"the whole table shrinks", [](Node& r) { at(r, "Table").scale = 0.9f; }},
        {"the felt changes colour", [](Node& r) { r.fill = Color{30, 60, 90, 255}; }},
        {"many cards fly at once", [](Node& r) {
             // The shift goes to the direct children of Table, cards and photo alike, so many old
             // and new places change within one frame.
             for (const auto& child : at(r, "Table").children()) shift(*child, 7.5f, -3.25f);
         }},
        {"then one card settles", [](Node& r) { shift(at(r, "Table/Card0"), 4, 4); }},
        {"and another", [](Node& r) { shift(at(r, "Table/Card8"), -4, 9); }},
    };
    return list;
}

// Every frame of a sequence, drawn over the frame before, is exactly what a fresh renderer draws.
TEST(PartialRedraw, EveryFrameOfABusySequenceMatchesAFullRedraw) {
    // The scale from canvas to pixels is 1 at the first size and 2.4 at the second; the third
    // gives a fractional scale below 1, where edges fall between pixels.
    for (const auto& [w, h] : {std::pair{450, 800}, std::pair{1080, 1920}, std::pair{412, 731}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        Screen screen;
        screen.set_pixels(w, h);
        Node root;
        root.size = screen.canvas_size();
        build_table(root);
        sdl::Renderer kept;
        // This frame is thrown away. It gives the kept renderer something to draw over, so the
        // first step is already compared as a follow-up frame.
        kept.draw_offscreen(root, screen);
        std::vector<std::pair<PicturePtr, PicturePtr>> held;  // frames a caller keeps, beside their redraws
        for (const Change& change : changes()) {
            SCOPED_TRACE(change.what);
            change.apply(root);
            // Code is passed as the focused node in both draws, so the look of a focused input is
            // compared too.
            const Node* focused = root.find("Code");
            const PicturePtr partial = kept.draw_offscreen(root, screen, focused);
            // A new renderer has no earlier frame and must draw everything, which makes its result
            // the reference.
            sdl::Renderer fresh;
            const PicturePtr full = fresh.draw_offscreen(root, screen, focused);
            ASSERT_TRUE(partial && full);
            ASSERT_EQ(partial->rgba().size(), full->rgba().size());
            if (partial->rgba() != full->rgba()) {
                // The slow walk over the pixels runs only after a mismatch. It counts them all and
                // keeps the position of the first, in reading order.
                int differing = 0, first_x = -1, first_y = -1;
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x)
                        if (pixel(*partial, x, y) != pixel(*full, x, y) && differing++ == 0) first_x = x, first_y = y;
                ADD_FAILURE() << differing << " pixels differ, the first at " << first_x << "," << first_y;
            }
            // The first three pairs are kept until the end of the sequence, when a renderer that
            // reused a picture it had handed out would have painted over them.
            if (held.size() < 3) held.emplace_back(partial, full);
        }
        // A frame handed out earlier is not touched by the frames drawn after it.
        for (const auto& [partial, full] : held) EXPECT_EQ(partial->rgba(), full->rgba());
    }
}

// Only what changed is drawn again: a card that moves redraws its old and new place, nothing else.
TEST(PartialRedraw, AMovedCardRedrawsOnlyWhereItWasAndIs) {
    auto context = sdl::DrawContext::offscreen(450, 800);
    ASSERT_TRUE(context);
    const PicturePtr card = asset_picture("cards/back.svg");
    // Each call issues the same drawing steps with only the card's x as a variable, so any
    // difference between frames comes from the card.
    const auto draw = [&](float card_x) {
        context->begin_frame(-1);
        context->background(theme::felt, 0.3f);
        context->rounded_fill({20, 20, 100, 60}, 8, theme::panel);
        context->picture(*card, {card_x, 300, 80, 112}, {255, 255, 255, 255});
        context->end_frame();
    };
    draw(100);
    ASSERT_EQ(context->redrawn().size(), 1u);
    EXPECT_EQ(context->redrawn()[0].w, 450) << "the first frame is drawn whole";
    draw(100);
    // The same steps with the same values leave nothing to redraw, so the list is empty, not one
    // rectangle of no size.
    EXPECT_TRUE(context->redrawn().empty()) << "nothing changed";
    draw(300);
    long long area = 0;
    // The card covers x 100 to 180 before and 300 to 380 after, both times y 300 to 412. The
    // bounds let no rectangle reach outside the box around both places.
    for (const SDL_Rect& r : context->redrawn()) {
        area += static_cast<long long>(r.w) * r.h;
        EXPECT_GE(r.y, 300);
        EXPECT_LE(r.y + r.h, 412);
        EXPECT_GE(r.x, 100);
        EXPECT_LE(r.x + r.w, 380);
    }
    // Two places of 80 x 112 make 17920 pixels. Redrawing the gap between them, or one place
    // twice, would raise the sum.
    EXPECT_EQ(area, 2 * 80 * 112) << "the old place and the new";
    // Nothing in the next frame differs from the last, so a full redraw can only come from this
    // call.
    context->redraw_all();
    draw(300);
    ASSERT_EQ(context->redrawn().size(), 1u);
    EXPECT_EQ(context->redrawn()[0].w * context->redrawn()[0].h, 450 * 800);
}

}  // namespace
}  // namespace valcor

namespace valcor {
namespace {

// The window's back buffer is undefined after each present, so its frames are kept in a canvas
// of their own: every frame drawn over the one before still looks as if drawn afresh.
TEST(PartialRedraw, WindowFramesMatchAFullRedrawAfterEveryPresent) {
    // Set before SDL's video starts, since the driver is chosen then. One given in the environment
    // wins.
    if (!SDL_getenv("SDL_VIDEODRIVER")) SDL_setenv("SDL_VIDEODRIVER", "offscreen", 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_Window* window = SDL_CreateWindow("partial", 0, 0, 450, 800, 0);
    ASSERT_TRUE(window) << SDL_GetError();
    SDL_Renderer* target = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
    // Machines without a usable accelerated renderer still run the test, on the software one.
    if (!target) target = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    ASSERT_TRUE(target) << SDL_GetError();
    {
        Screen screen;
        int w = 0, h = 0;
        // The tree is laid out for the renderer's real output size, which need not equal the
        // requested window size.
        SDL_GetRendererOutputSize(target, &w, &h);
        screen.set_pixels(w, h);
        Node root;
        root.size = screen.canvas_size();
        build_table(root);
        // Both renderers draw into the same window, so for each step the fresh one draws and is
        // read back before the kept one starts.
        sdl::Renderer kept, fresh;
        for (const Change& change : changes()) {
            SCOPED_TRACE(change.what);
            change.apply(root);
            const Node* focused = root.find("Code");
            // The fresh renderer lives through the whole sequence too; without this call it could
            // redraw in part and would no longer be a reference.
            fresh.invalidate();
            ASSERT_TRUE(fresh.draw(target, root, screen, focused));
            // The frame is read before anything else draws to the target, as the clear below wipes
            // it.
            const PicturePtr full = fresh.read_window();
            // What a present leaves behind is anything at all.
            SDL_SetRenderDrawColor(target, 255, 0, 255, 255);
            // The magenta also covers the fresh renderer's frame, so the kept one cannot pass by
            // leaving those pixels in place.
            SDL_RenderClear(target);
            // A frame with nothing new is not drawn, and the window goes on showing the last one.
            if (!kept.draw(target, root, screen, focused)) continue;
            const PicturePtr partial = kept.read_window();
            ASSERT_TRUE(partial && full);
            EXPECT_TRUE(partial->rgba() == full->rgba());
            kept.present();
        }
        // Both renderers let go of the window while the SDL renderer still exists; it is destroyed
        // after this scope.
        kept.release_window();
        fresh.release_window();
    }
    SDL_DestroyRenderer(target);
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}


// What a window's surface holds, row by row without the padding.
std::vector<std::uint8_t> surface_pixels(SDL_Window* window) {
    const SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (!surface) return {};
    std::vector<std::uint8_t> bytes;
    for (int y = 0; y < surface->h; ++y) {
        // The pitch is the distance between rows in bytes and may be larger than the visible row,
        // so each row's start is computed from it.
        const auto* row = static_cast<const std::uint8_t*>(surface->pixels) + y * surface->pitch;
        bytes.insert(bytes.end(), row, row + surface->w * surface->format->BytesPerPixel);
    }
    return bytes;
}

// The software renderer draws straight into the window's surface, which keeps its pixels between
// presents, so only what changed is drawn; after a busy sequence, and after a resize that gives the
// window a new surface, the window shows exactly what a whole redraw shows.
TEST(PartialRedraw, ASoftwareWindowSurfaceMatchesAWholeRedrawThroughChangesAndResizes) {
    if (!SDL_getenv("SDL_VIDEODRIVER")) SDL_setenv("SDL_VIDEODRIVER", "offscreen", 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    // Each renderer gets a window of its own, because here the surface itself carries the earlier
    // frame and a shared one would mix the two.
    const sdl::WindowTarget kept_window = sdl::open_window_target("kept", 450, 800, SDL_WINDOW_RESIZABLE, sdl::RendererKind::Software);
    const sdl::WindowTarget fresh_window = sdl::open_window_target("fresh", 450, 800, SDL_WINDOW_RESIZABLE, sdl::RendererKind::Software);
    ASSERT_TRUE(kept_window.renderer && fresh_window.renderer) << SDL_GetError();
    // The test is about drawing into the window's surface, so it stops if the window was not
    // opened that way.
    ASSERT_TRUE(sdl::draws_on_window_surface(kept_window.renderer));
    {
        Screen screen;
        Node root;
        sdl::Renderer kept, fresh;
        int frames = 0, partial_frames = 0;
        // Each change drawn over the frame before, beside the same frame drawn whole.
        const auto play = [&](const std::vector<Change>& sequence) {
            for (const Change& change : sequence) {
                SCOPED_TRACE(change.what);
                change.apply(root);
                const Node* focused = root.find("Code");
                fresh.invalidate();
                ASSERT_TRUE(fresh.draw(fresh_window.renderer, root, screen, focused));
                fresh.present();
                // A pixel in a corner that few changes reach: a frame drawn in part leaves it alone.
                SDL_Surface* surface = SDL_GetWindowSurface(kept_window.window);
                // The surface is fetched again for each step, because a resize replaces it and an
                // old pointer would no longer be valid.
                ASSERT_TRUE(surface);
                auto* corner = static_cast<std::uint8_t*>(surface->pixels);
                const std::uint8_t was[4] = {corner[0], corner[1], corner[2], corner[3]};
                // Flipping bits marks the corner: a first byte of 0x20 becomes 0x7a. A whole
                // redraw overwrites the mark, while a redraw elsewhere leaves it.
                corner[0] ^= 0x5a;
                if (kept.draw(kept_window.renderer, root, screen, focused)) {
                    kept.present();
                    ++frames;
                }
                if (corner[0] == (was[0] ^ 0x5a)) {
                    ++partial_frames;
                    // The mark is taken out again before the surfaces are compared, or it would
                    // count as a difference itself.
                    corner[0] = was[0];
                }
                const std::vector<std::uint8_t> shown = surface_pixels(kept_window.window);
                const std::vector<std::uint8_t> whole = surface_pixels(fresh_window.window);
                ASSERT_EQ(shown.size(), whole.size());
                if (shown != whole) {
                    std::size_t differing = 0;
                    for (std::size_t i = 0; i < shown.size(); ++i) differing += shown[i] != whole[i];
                    ADD_FAILURE() << differing << " bytes differ";
                }
            }
        };
        const auto resize = [&](int w, int h) {
            SDL_SetWindowSize(kept_window.window, w, h);
            SDL_SetWindowSize(fresh_window.window, w, h);
            // Draining the queue lets SDL handle the resize before the output size is read.
            for (SDL_Event event; SDL_PollEvent(&event);) {}
            int pw = 0, ph = 0;
            SDL_GetRendererOutputSize(kept_window.renderer, &pw, &ph);
            ASSERT_EQ(pw, w);
            // The pixel size is set first, as the canvas size taken next depends on it.
            screen.set_pixels(pw, ph);
            root.size = screen.canvas_size();
        };
        // This comes before build_table, which uses root.size for the Table node.
        resize(450, 800);
        build_table(root);
        play(changes());
        // Without this check the test would also pass for a renderer that draws every frame whole.
        EXPECT_GT(partial_frames, 10) << "frames drawn in part, of " << frames;
        // The first size has another shape, wider than high; the second is smaller than the
        // original both ways.
        for (const auto& [w, h] : {std::pair{720, 600}, std::pair{300, 533}}) {
            SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
            resize(w, h);
            // The new size first, as is, then cards moving and a text changing on it.
            play({changes()[0], changes()[1], changes()[2], changes()[10], changes()[27]});
        }
        kept.release_window();
        fresh.release_window();
    }
    SDL_DestroyRenderer(kept_window.renderer);
    SDL_DestroyWindow(kept_window.window);
    SDL_DestroyRenderer(fresh_window.renderer);
    SDL_DestroyWindow(fresh_window.window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace
}  // namespace valcor
