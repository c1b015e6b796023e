/*
 * Checks how pictures are decoded, scaled, encoded and read back. SVG drawings are rendered at
 * exact sizes, whole or in part; raw pixels go through PNG and JPEG and are compared with the
 * original; scaling is judged by the colours it blends. The rest covers bytes that cannot be
 * decoded, the folder for temporary files, and where a read of the screen takes its picture from.
 * Most tests make small pictures in code, so the expected pixels can be worked out by hand.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/sdl/image_ops.h"
#include "platform/sdl/sdl_app.h"
#include "tests/sdl/pixels.h"

namespace valcor {
namespace {

// Red grows with x, green with y, and blue varies from pixel to pixel. Alpha, if asked for, runs
// from 0 at the top left to 255 at the bottom right. The max calls avoid dividing by zero when a
// side is one pixel: at width 7, x = 3 gives red 3 * 255 / 6 = 127.
PicturePtr gradient(int w, int h, bool with_alpha) {
    std::vector<std::uint8_t> rgba;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            rgba.insert(rgba.end(), {static_cast<std::uint8_t>(x * 255 / std::max(1, w - 1)),
                                     static_cast<std::uint8_t>(y * 255 / std::max(1, h - 1)),
                                     static_cast<std::uint8_t>((x * 7 + y * 13) % 256),
                                     static_cast<std::uint8_t>(with_alpha ? (x + y) * 255 / std::max(1, w + h - 2) : 255)});
    return Picture::pixels(w, h, std::move(rgba));
}

const char* const halves_svg =
    "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10' viewBox='0 0 10 10'>"
    "<rect x='0' y='0' width='5' height='10' fill='#ff0000'/>"
    "<rect x='5' y='0' width='5' height='10' fill='#0000ff'/></svg>";

TEST(PictureCodec, RendersSvgAtTheExactSizeWithASharpSeam) {
    sdl::SdlPictureCodec codec;
    const auto svg = Picture::svg(halves_svg);
    EXPECT_EQ(codec.natural_size(*svg), std::make_pair(10, 10));
    struct Case {
        int w, h;
    };
    // Square sizes keep the drawing's shape; the last one stretches it to twice as wide.
    for (const Case c : {Case{40, 40}, Case{333, 333}, Case{160, 80}}) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        const PicturePtr drawn = codec.render(*svg, c.w, c.h);
        ASSERT_TRUE(drawn);
        ASSERT_EQ(drawn->width(), c.w);
        ASSERT_EQ(drawn->height(), c.h);
        const int seam = c.w / 2, row = c.h / 2;
        EXPECT_TRUE(near(pixel(*drawn, 0, row), {255, 0, 0, 255}, 4));
        EXPECT_TRUE(near(pixel(*drawn, c.w - 1, row), {0, 0, 255, 255}, 4));
        // At an even width the colours meet between two pixels, so both neighbours must be pure.
        // At 333 the middle falls inside column 166, which may be a blend, so columns 165 and 167
        // are checked.
        if (c.w % 2 == 0) {
            EXPECT_TRUE(near(pixel(*drawn, seam - 1, row), {255, 0, 0, 255}, 4)) << pixel(*drawn, seam - 1, row);
            EXPECT_TRUE(near(pixel(*drawn, seam, row), {0, 0, 255, 255}, 4)) << pixel(*drawn, seam, row);
        } else {
            EXPECT_TRUE(near(pixel(*drawn, seam - 1, row), {255, 0, 0, 255}, 4));
            EXPECT_TRUE(near(pixel(*drawn, seam + 1, row), {0, 0, 255, 255}, 4));
        }
    }
}

TEST(PictureCodec, APartOfAnSvgIsThatPartOfTheWholeDrawing) {
    const std::string shapes =
        "<defs><radialGradient id='g'><stop offset='0' stop-color='#f0d020'/><stop offset='1' stop-color='#103080'/>"
        "</radialGradient></defs><rect x='0' y='0' width='100' height='100' fill='url(#g)'/>"
        "<circle cx='30' cy='60' r='17' fill='#c02020'/><rect x='62' y='8' width='21' height='40' fill='#20a040'/>";
    struct Case {
        const char* what;
        std::string svg;
        int w, h;
        SDL_Rect part;
        // The share of pixels that may differ: a stretched whole is resampled along one axis, its
        // part drawn stretched, so edges there differ in softness, and only edges.
        double edges = 0.001;
    };
    const Case cases[] = {
        {"a viewBox", "<svg xmlns='http://www.w3.org/2000/svg' width='100' height='100' viewBox='0 0 100 100'>" + shapes + "</svg>",
         400, 400, {64, 128, 192, 200}},
        {"a viewBox not at the origin, stretched",
         "<?xml version='1.0'?>\n<svg xmlns='http://www.w3.org/2000/svg' viewBox='-20 -10 140 120' "
         "preserveAspectRatio='xMidYMid meet' width='140' height='120'><g transform='translate(0 0)'>" + shapes + "</g></svg>",
         600, 300, {128, 0, 256, 300}, 0.03},
        {"a width and height only", "<svg xmlns='http://www.w3.org/2000/svg' width='100px' height='100px'>" + shapes + "</svg>",
         256, 256, {0, 64, 256, 128}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const sdl::SurfacePtr whole = sdl::rasterize_svg(c.svg, c.w, c.h);
        // The width and height are those of the whole drawing, and the part is a rectangle in its
        // pixels; the result has the part's size.
        const sdl::SurfacePtr part = sdl::rasterize_svg_part(c.svg, c.w, c.h, c.part);
        ASSERT_TRUE(whole && part);
        ASSERT_EQ(part->w, c.part.w);
        ASSERT_EQ(part->h, c.part.h);
        const PicturePtr a = sdl::to_picture(*whole), b = sdl::to_picture(*part);
        int differing = 0;
        for (int y = 0; y < c.part.h; ++y)
            for (int x = 0; x < c.part.w; ++x)
                if (!near(pixel(*b, x, y), pixel(*a, c.part.x + x, c.part.y + y), 8)) ++differing;
        // For the first case 0.001 of 192 x 200 pixels allows 38 to differ; the stretched case
        // allows 0.03 of 256 x 300, which is 2304.
        EXPECT_LE(differing, c.edges * c.part.w * c.part.h) << differing;
    }
}

TEST(PictureCodec, PngKeepsEveryPixelAndItsAlpha) {
    sdl::SdlPictureCodec codec;
    const PicturePtr original = gradient(7, 5, true);
    const std::string png = codec.encode_png(*original);
    ASSERT_FALSE(png.empty());
    // The PNG signature has one byte before these three letters.
    EXPECT_EQ(png.substr(1, 3), "PNG");
    const auto decoded = Picture::encoded(png);
    EXPECT_EQ(codec.natural_size(*decoded), std::make_pair(7, 5));
    const PicturePtr back = codec.render(*decoded, 7, 5);
    ASSERT_TRUE(back);
    // Rendering at the natural size must not resample. Exact equality also needs colours kept
    // apart from alpha, since multiplying by the low alpha near the top left would lose their
    // values.
    EXPECT_EQ(back->rgba(), original->rgba());
}

TEST(PictureCodec, JpegQualityTradesSizeForFidelity) {
    sdl::SdlPictureCodec codec;
    // The gradient is opaque because JPEG stores no alpha; decoded pixels are expected to have
    // alpha 255.
    const PicturePtr original = gradient(96, 64, false);
    const std::string rough = codec.encode_jpeg(*original, 15);
    const std::string fine = codec.encode_jpeg(*original, 95);
    ASSERT_FALSE(rough.empty());
    ASSERT_FALSE(fine.empty());
    // JPEG data starts with FF D8. The cast matters where char is signed and 0xFF would compare as
    // -1.
    EXPECT_EQ(static_cast<unsigned char>(fine[0]), 0xFF);
    EXPECT_EQ(static_cast<unsigned char>(fine[1]), 0xD8);
    EXPECT_LT(rough.size(), fine.size());

    // Gives the mean difference per colour channel on a scale of 0 to 255: the sum over 96 x 64
    // pixels divided by 18432 channels.
    auto error_of = [&](const std::string& bytes) {
        const auto picture = Picture::encoded(bytes);
        EXPECT_EQ(codec.natural_size(*picture), std::make_pair(96, 64));
        const PicturePtr back = codec.render(*picture, 96, 64);
        double total = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 96; ++x) {
                const Color a = pixel(*original, x, y), b = pixel(*back, x, y);
                EXPECT_EQ(b.a, 255);
                total += std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
            }
        return total / (96 * 64 * 3);
    };
    const double fine_error = error_of(fine), rough_error = error_of(rough);
    EXPECT_LT(fine_error, 8.0);
    EXPECT_LT(fine_error, rough_error);
}

TEST(PictureCodec, ShrinkingAveragesAndTransparencyDoesNotDarkenEdges) {
    sdl::SdlPictureCodec codec;
    // One-pixel checks: skipping pixels would give pure black or white, averaging gives grey.
    std::vector<std::uint8_t> checks;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const std::uint8_t v = (x + y) % 2 ? 255 : 0;
            checks.insert(checks.end(), {v, v, v, 255});
        }
    const PicturePtr small = codec.render(*Picture::pixels(64, 64, checks), 8, 8);
    // Each result pixel covers an 8 x 8 block with 32 black and 32 white checks, so its mean is
    // 127.5; the tolerance leaves room for the filter's shape.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) EXPECT_NEAR(pixel(*small, x, y).r, 128, 24);

    // Opaque red beside fully transparent black: what blends in is red, only less opaque.
    const PicturePtr edge = codec.render(*Picture::pixels(2, 1, {255, 0, 0, 255, 0, 0, 0, 0}), 8, 1);
    bool partly = false;
    for (int x = 0; x < 8; ++x) {
        const Color c = pixel(*edge, x, 0);
        // A fully transparent pixel has no visible colour, so its red value is not checked.
        if (c.a == 0) continue;
        partly = partly || c.a < 250;
        EXPECT_GT(c.r, 245) << "column " << x;
    }
    // At least one column must be blended, or the check on red above would have met nothing but
    // solid pixels.
    EXPECT_TRUE(partly);
}

TEST(PictureCodec, UndecodableBytesGiveNothing) {
    sdl::SdlPictureCodec codec;
    const auto junk = Picture::encoded("not a picture at all");
    EXPECT_FALSE(codec.natural_size(*junk));
    EXPECT_FALSE(codec.render(*junk, 10, 10));
    // A valid drawing with a width of zero gives no picture either.
    EXPECT_FALSE(codec.render(*Picture::svg(halves_svg), 0, 10));
}

TEST(PictureCodec, TemporaryFilesGoToAPrivateFolder) {
    const auto base = std::filesystem::temp_directory_path() / ("valcor-codec-test-" + std::to_string(getpid()));
    std::filesystem::remove_all(base);
    sdl::SdlPictureCodec codec((base / "cache").string());
    // The length is passed because the text holds a zero byte, where a plain C string would end.
    // The read-back shows that bytes after it are written too.
    const std::string path = codec.write_temp_file("shot.jpg", std::string("\xFF\xD8 bytes\0 in", 11));
    ASSERT_EQ(path, (base / "cache" / "shot.jpg").string());
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    EXPECT_EQ(content.str(), std::string("\xFF\xD8 bytes\0 in", 11));
    struct stat info {};
    ASSERT_EQ(stat((base / "cache").c_str(), &info), 0);
    // Only the owner may read, write or enter the folder.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // Names that are empty, climb upwards or contain a slash are refused with an empty path, so
    // files stay directly inside the folder.
    for (const char* bad : {"", "..", "../escape", "a/b"}) EXPECT_EQ(codec.write_temp_file(bad, "x"), "") << bad;
    std::filesystem::remove_all(base);

    const char* saved = std::getenv("XDG_CACHE_HOME");
    // The value is copied because setenv may invalidate the pointer that getenv returned.
    const std::string before = saved ? saved : "";
    setenv("XDG_CACHE_HOME", "/somewhere/cache", 1);
    EXPECT_EQ(sdl::SdlPictureCodec().temp_dir(), "/somewhere/cache/valcor");
    unsetenv("XDG_CACHE_HOME");
    // Without the variable the folder is in /tmp, with the user id in its name so that users do
    // not share one.
    EXPECT_EQ(sdl::SdlPictureCodec().temp_dir(), "/tmp/valcor-cache-" + std::to_string(getuid()));
    // If the variable was not set before, it stays unset, which is how the test found it.
    if (saved) setenv("XDG_CACHE_HOME", before.c_str(), 1);
}

TEST(PictureCodec, ReadScreenGivesTheLastOffscreenFrameOrTheSource) {
    sdl::SdlPictureCodec codec;
    // Before any frame is drawn there is nothing to give back.
    EXPECT_FALSE(codec.read_screen());
    sdl::Renderer renderer(&codec);
    Screen screen;
    screen.set_pixels(90, 160);
    Node root;
    root.fill = Color{10, 200, 30, 255};
    const PicturePtr frame = renderer.draw_offscreen(root, screen);
    // The renderer was given this codec, and that is how the codec knows the frame.
    EXPECT_EQ(codec.read_screen(), frame);
    EXPECT_EQ(frame->width(), 90);
    EXPECT_EQ(frame->height(), 160);
    const PicturePtr other = Picture::pixels(1, 1, {1, 2, 3, 4});
    codec.set_screen_source([&] { return other; });
    // Once a source is set it wins over the offscreen frame drawn earlier.
    EXPECT_EQ(codec.read_screen(), other);
}

}  // namespace
}  // namespace valcor
