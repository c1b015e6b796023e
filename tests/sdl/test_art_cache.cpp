/*
 * Checks the disk cache of rasterised art, first by itself and then behind the renderer. The cache
 * tests store a small striped drawing under a key and load it back, often through a second cache
 * on the same folder, so that the pixels must come from disk. The renderer tests reach the same
 * files through the codec, which keeps them in an "art" folder below its own. Each test works in a
 * temporary folder of its own that is removed before and after.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/sdl/art_cache.h"
#include "platform/sdl/image_ops.h"
#include "platform/sdl/sdl_app.h"
#include "platform/sdl/window_renderer.h"
#include "platform/widgets.h"
#include "tests/sdl/pixels.h"

namespace valcor {
namespace {

namespace fs = std::filesystem;

// The process id and the test's name make the path unique, so test processes running side by side
// do not share files. The constructor only clears the path: creating the folder is left to the
// cache.
struct Folder {
    fs::path path = fs::temp_directory_path() / ("valcor-art-" + std::to_string(getpid()) + "-" +
                                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
    Folder() { fs::remove_all(path); }
    ~Folder() { fs::remove_all(path); }
    std::size_t files() const {
        std::size_t n = 0;
        std::error_code error;
        // With an error code a folder that does not exist yet gives an empty range instead of an
        // exception, so the count is 0.
        for (const auto& entry : fs::directory_iterator(path, error)) n += entry.is_regular_file();
        return n;
    }
};

// At 450 x 800 pixels a canvas unit is one pixel.
Color at_canvas(const Picture& frame, float x, float y) {
    // Canvas coordinates start at the centre with y going up, pixels at the top left with y going
    // down. In a 450 x 800 frame (-20, 20) is pixel (205, 380).
    return pixel(frame, static_cast<int>(frame.width() / 2.0f + x), static_cast<int>(frame.height() / 2.0f - y));
}

const std::string stripes =
    "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'>"
    "<rect width='5' height='10' fill='#ff0000'/><rect x='5' width='5' height='10' fill='#0000ff'/></svg>";

// Rows are compared one at a time over w * 4 bytes, because the pitch may include padding that
// differs between equal images. Both surfaces must have 4 bytes a pixel.
bool same_pixels(SDL_Surface& a, SDL_Surface& b) {
    if (a.w != b.w || a.h != b.h) return false;
    for (int y = 0; y < a.h; ++y)
        if (std::memcmp(static_cast<char*>(a.pixels) + y * a.pitch, static_cast<char*>(b.pixels) + y * b.pitch,
                        static_cast<std::size_t>(a.w) * 4) != 0)
            return false;
    return true;
}

TEST(ArtCache, GivesBackExactlyWhatWasKeptAndNothingForAnyOtherKey) {
    Folder folder;
    sdl::ArtCache cache(folder.path.string());
    const sdl::SurfacePtr drawn = sdl::rasterize_svg(stripes, 40, 30);
    ASSERT_TRUE(drawn);
    // The key holds a content digest, the content's length, the full width and height, and the
    // part. A part of all zeros is used here for the whole drawing.
    const sdl::ArtCache::Key key{77, stripes.size(), 40, 30, {0, 0, 0, 0}};
    EXPECT_FALSE(cache.load(key));
    cache.store(key, *drawn);
    // A new cache on the same folder has nothing in memory, so a hit proves that the file was
    // written and can be read.
    const sdl::SurfacePtr loaded = sdl::ArtCache(folder.path.string()).load(key);
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(same_pixels(*loaded, *drawn));

    struct Case {
        const char* what;
        sdl::ArtCache::Key key;
    };
    // Each case differs from the stored key in one field, so a field left out of the lookup would
    // turn its case into a hit.
    for (const Case& c : {Case{"other content", {78, stripes.size(), 40, 30, {0, 0, 0, 0}}},
                          Case{"other length of the same digest", {77, stripes.size() + 1, 40, 30, {0, 0, 0, 0}}},
                          Case{"other size", {77, stripes.size(), 41, 30, {0, 0, 0, 0}}},
                          Case{"a part of it", {77, stripes.size(), 40, 30, {0, 0, 20, 30}}}})
        EXPECT_FALSE(cache.load(c.key)) << c.what;
}

TEST(ArtCache, AShortOrForeignFileIsAMiss) {
    Folder folder;
    sdl::ArtCache cache(folder.path.string());
    const sdl::SurfacePtr drawn = sdl::rasterize_svg(stripes, 40, 30);
    ASSERT_TRUE(drawn);
    const sdl::ArtCache::Key key{5, stripes.size(), 40, 30, {0, 0, 0, 0}};
    cache.store(key, *drawn);
    ASSERT_EQ(folder.files(), 1u);
    const fs::path file = fs::directory_iterator(folder.path)->path();
    const auto full = fs::file_size(file);
    // The first round cuts one byte off the end. The second writes a file of the original length
    // filled with 'x', which a check of the size alone would accept.
    for (const bool foreign : {false, true}) {
        SCOPED_TRACE(foreign);
        if (foreign) {
            std::ofstream(file, std::ios::binary | std::ios::trunc) << std::string(full, 'x');
        } else {
            fs::resize_file(file, full - 1);
        }
        EXPECT_FALSE(cache.load(key));
    }
}

// Writing waits for store_waiting() (or the end of the cache); meanwhile the pixels are still found.
TEST(ArtCache, PixelsStoredLaterAreFoundAtOnceAndWrittenWhenAskedOrAtTheEnd) {
    Folder folder;
    const sdl::ArtCache::Key first{1, stripes.size(), 40, 30, {0, 0, 0, 0}}, second{2, stripes.size(), 40, 30, {0, 0, 0, 0}};
    {
        // The inner scope ends the cache while the second picture still waits, which is what the
        // count after it relies on.
        sdl::ArtCache cache(folder.path.string());
        cache.store_later(first, sdl::rasterize_svg(stripes, 40, 30));
        EXPECT_EQ(folder.files(), 0u);
        // No file exists yet, so this hit comes from the pixels waiting in memory.
        const sdl::SurfacePtr found = cache.load(first);
        const sdl::SurfacePtr drawn = sdl::rasterize_svg(stripes, 40, 30);
        ASSERT_TRUE(found && drawn);
        EXPECT_TRUE(same_pixels(*found, *drawn));
        EXPECT_FALSE(cache.load(second));
        cache.store_waiting();
        EXPECT_EQ(folder.files(), 1u);
        cache.store_later(second, sdl::rasterize_svg(stripes, 40, 30));
    }
    EXPECT_EQ(folder.files(), 2u) << "what waited is written when the cache goes";
    EXPECT_TRUE(sdl::ArtCache(folder.path.string()).load(second));
}

// A window's frame shows before the art it rasterised is written to disk, which waits to be asked.
TEST(ArtCache, AWindowFrameIsShownBeforeItsArtIsWritten) {
    // A driver chosen in the environment is kept; otherwise the offscreen one lets the test run
    // without a display.
    if (!SDL_getenv("SDL_VIDEODRIVER")) SDL_setenv("SDL_VIDEODRIVER", "offscreen", 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    Folder folder;
    for (const sdl::RendererKind kind : {sdl::RendererKind::Software, sdl::RendererKind::Gpu}) {
        SCOPED_TRACE(sdl::renderer_kind_name(kind));
        // Art left by the first renderer kind would make the counts below start at one instead of
        // zero.
        fs::remove_all(folder.path);
        const sdl::WindowTarget window = sdl::open_window_target("art", 450, 800, 0, kind);
        ASSERT_TRUE(window.renderer) << SDL_GetError();
        {
            Screen screen;
            Node root;
            root.size = screen.canvas_size();
            make_image(root, "Stripes", Picture::svg(stripes), {10, 20}, {120, 90});
            sdl::SdlPictureCodec codec(folder.path.string());
            sdl::Renderer renderer(&codec);
            const auto art_files = [&] {
                std::size_t n = 0;
                std::error_code error;
                for (const auto& entry : fs::directory_iterator(folder.path / "art", error)) n += entry.is_regular_file();
                return n;
            };
            ASSERT_TRUE(renderer.draw(window.renderer, root, screen));
            EXPECT_EQ(art_files(), 0u);
            renderer.present();
            EXPECT_EQ(art_files(), 0u);
            renderer.store_art();
            EXPECT_EQ(art_files(), 1u);
            // The renderer lets go of what it holds for the window before the SDL renderer and
            // window are destroyed below.
            renderer.release_window();
        }
        SDL_DestroyRenderer(window.renderer);
        SDL_DestroyWindow(window.window);
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

TEST(ArtCache, KeepsUnderItsBoundByLettingTheOldestGo) {
    Folder folder;
    const sdl::SurfacePtr drawn = sdl::rasterize_svg(stripes, 64, 64);
    ASSERT_TRUE(drawn);
    // 64 * 64 * 4 + 64 is 16448 bytes, so the bound of eight is 131584 and twenty stores must push
    // files out.
    const std::size_t one = 64 * 64 * 4 + 64;  // pixels and a header
    sdl::ArtCache cache(folder.path.string(), 8 * one);
    for (std::uint64_t content = 1; content <= 20; ++content)
        cache.store({content, stripes.size(), 64, 64, {0, 0, 0, 0}}, *drawn);
    std::uintmax_t total = 0;
    for (const auto& entry : fs::directory_iterator(folder.path)) total += entry.file_size();
    EXPECT_LE(total, 8 * one);
    // The newest entry survives and the first one stored is gone.
    EXPECT_TRUE(cache.load({20, stripes.size(), 64, 64, {0, 0, 0, 0}}));
    EXPECT_FALSE(cache.load({1, stripes.size(), 64, 64, {0, 0, 0, 0}}));
}

TEST(ArtCache, ALaterRunDrawsFromTheKeptArtInsteadOfRasterising) {
    Folder folder;
    Screen screen;
    Node root;
    root.size = screen.canvas_size();
    make_image(root, "Stripes", Picture::svg(stripes), {10, 20}, {120, 90});
    // Each call makes a new codec and renderer, so the folder is all that carries over from one
    // draw to the next, as between two runs.
    const auto draw = [&] {
        sdl::SdlPictureCodec codec(folder.path.string());
        sdl::Renderer renderer(&codec);
        return renderer.draw_offscreen(root, screen);
    };
    const PicturePtr first = draw();
    ASSERT_TRUE(first);
    // The image is centred at x = 10 and 120 wide, so it spans -50 to 70 and its red half ends at
    // 10; -20 lies well inside the red.
    EXPECT_TRUE(near(at_canvas(*first, -20, 20), {255, 0, 0, 255}, 4));
    // The kept stripes (120 x 90 pixels at this screen) are painted over green on disk: the next
    // run shows what it read.
    int rewritten = 0;
    for (const auto& entry : fs::directory_iterator(folder.path / "art")) {
        const std::uintmax_t pixels = 120 * 90 * 4;
        // The art is found by its size: 43200 bytes of pixels and at most 64 more for a header.
        // Other kept art is skipped.
        if (entry.file_size() < pixels || entry.file_size() > pixels + 64) continue;
        std::fstream file(entry.path(), std::ios::binary | std::ios::in | std::ios::out);
        // The pixels are the last bytes of the file, so the header before them stays intact and
        // the file is still accepted.
        file.seekp(static_cast<std::streamoff>(entry.file_size() - pixels));
        // These four bytes are opaque green whether red or blue comes first. The length is given
        // because the first byte is zero and would end a C string.
        for (std::uintmax_t i = 0; i < pixels; i += 4) file.write("\x00\xff\x00\xff", 4);
        ++rewritten;
    }
    ASSERT_EQ(rewritten, 1);
    const PicturePtr second = draw();
    ASSERT_TRUE(second);
    EXPECT_TRUE(near(at_canvas(*second, -20, 20), {0, 255, 0, 255}, 4));
    // Everything else, the felt included, is drawn as before.
    EXPECT_EQ(pixel(*first, 5, 5), pixel(*second, 5, 5));
    EXPECT_EQ(pixel(*first, 440, 790), pixel(*second, 440, 790));
}

}  // namespace
}  // namespace valcor
