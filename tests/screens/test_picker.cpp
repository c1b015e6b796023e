/*
 * Tests the gallery picker on a real temporary folder with a fake codec in place of real image
 * decoding. The fixture creates the files, records the picker's callbacks as short strings and
 * opens a scene for the picker to appear in. Tests then drive it through scene actions and pointer
 * events, and read the crop square, the recorded events and the loaded pixels. Since a rendered
 * pixel carries its own coordinates, the result shows where the crop was taken.
 */
#include <filesystem>
#include <fstream>
#include <sstream>

#include "screens/gallery_picker.h"
#include "tests/screens/screen_fixture.h"

namespace valcor::test {
namespace {

namespace fs = std::filesystem;

// Pictures are files holding "IMG width height"; rendering paints each pixel's x and y into red
// and green, so a crop can be checked pixel for pixel.
class FakeCodec final : public PictureCodec {
public:
    // Colours are bytes, so coordinates are told apart only up to 255; the test pictures are far
    // smaller.
    PicturePtr render(const Picture& picture, int width, int height) override {
        if (!natural_size(picture)) return nullptr;
        std::vector<std::uint8_t> rgba;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                rgba.insert(rgba.end(), {std::uint8_t(x), std::uint8_t(y), 0, 255});
        return Picture::pixels(width, height, std::move(rgba));
    }
    std::optional<std::pair<int, int>> natural_size(const Picture& picture) override {
        std::istringstream in(picture.data());
        std::string tag;
        int w = 0, h = 0;
        // A file without the tag or either number counts as undecodable, which is how broken.jpg
        // produces an error.
        if (!(in >> tag >> w >> h) || tag != "IMG") return std::nullopt;
        return std::pair{w, h};
    }
    std::string encode_png(const Picture&) override { return {}; }
    std::string encode_jpeg(const Picture&, int) override { return {}; }
    std::string write_temp_file(const std::string&, const std::string&) override { return {}; }
    PicturePtr read_screen() override { return nullptr; }
};

// Members are built in order, so folder and codec must stand before picker, which takes both in
// its constructor.
struct PickerTest : ScreenTest {
    // The process id keeps test processes that run side by side out of each other's folders.
    fs::path folder = fs::temp_directory_path() / ("valcor_picker_" + std::to_string(::getpid()));
    FakeCodec codec;
    GalleryPicker picker{codec, test.log, folder.string()};
    std::vector<std::string> events;
    PicturePtr loaded;

    PickerTest() {
        fs::create_directories(folder / "holiday");
        // One file for each rule: a wide picture, a broken one with a picture's extension, a valid
        // header under the wrong extension, a hidden file, and a subfolder whose picture must not
        // show up in its parent.
        write("wide.png", "IMG 40 20");
        write("broken.jpg", "not a picture");
        write("notes.txt", "IMG 1 1");
        write(".hidden.png", "IMG 1 1");
        write("holiday/beach.JPG", "IMG 10 10");
        // The callbacks capture this, so they are valid only as long as the fixture.
        picker.subscribe({[this](const std::string& path, PicturePtr picture, int) {
                              events.push_back("load " + fs::path(path).filename().string());
                              loaded = std::move(picture);
                          },
                          [this](const std::string& path, int) { events.push_back("select " + fs::path(path).filename().string()); },
                          [this](const std::string&) { events.push_back("error"); },
                          [this] { events.push_back("cancel"); }});
        open("Menu");
    }
    ~PickerTest() override {
        // Must run while the scene still exists, and so here, before the base class takes its
        // manager down.
        picker.detach(*manager.current());
        fs::remove_all(folder);
    }
    void write(const std::string& name, const std::string& text) { std::ofstream(folder / name) << text; }
    Scene& scene() { return *manager.current(); }
};

TEST_F(PickerTest, ListsFoldersAndPicturesOnly) {
    const FolderListing listing = list_picture_folder(folder.string());
    EXPECT_EQ(listing.folders, (std::vector<std::string>{"holiday"}));
    // Listing goes by file name alone: broken.jpg is included although it cannot be decoded. Names
    // come out sorted, which the numbered choices in the other tests depend on.
    EXPECT_EQ(listing.images, (std::vector<std::string>{"broken.jpg", "wide.png"}));
    EXPECT_FALSE(list_picture_folder((folder / "missing").string()).error.empty());
}

TEST_F(PickerTest, CropIsTheSquareTheUserMoved) {
    picker.browse_image(scene(), true, 1);
    ASSERT_TRUE(picker.is_open());
    // Choices count folders first and then pictures, so 0 is holiday, 1 is broken.jpg and 2 is
    // wide.png.
    scene().invoke("Picker_Choose", "2");  // holiday/, broken.jpg, wide.png
    EXPECT_EQ(events, (std::vector<std::string>{"select wide.png"}));
    // The picture is 40 x 20, so the side is 20 and x starts at (40 - 20) / 2 = 10.
    EXPECT_EQ(picker.crop_rect().w, 20);  // the largest square, centred
    EXPECT_EQ(picker.crop_rect().x, 10);
    // The square may go no further than 40 - 20 = 20; extra moves are absorbed.
    for (int i = 0; i < 7; ++i) scene().invoke("Picker_Move", "right");  // held at the edge
    EXPECT_EQ(picker.crop_rect().x, 20);
    scene().invoke("Picker_Zoom", "in");
    // Zooming keeps the centre: the square at (20, 0) with side 20 has its centre at (30, 10), so
    // side 16 starts at (22, 2).
    EXPECT_EQ(picker.crop_rect().w, 16);
    scene().invoke("Picker_Use", "");
    EXPECT_FALSE(picker.is_open());
    EXPECT_EQ(events.back(), "load wide.png");
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loaded->width(), 16);
    ASSERT_EQ(loaded->height(), 16);
    // Top-left pixel of the crop came from (22, 2) of the picture.
    EXPECT_EQ(loaded->rgba()[0], 22);
    EXPECT_EQ(loaded->rgba()[1], 2);
}

// A finger on the photo carries the square along, held inside the picture; Enter then uses it.
TEST_F(PickerTest, TheSquareFollowsADragOnThePhoto) {
    picker.browse_image(scene(), true, 1);
    scene().invoke("Picker_Choose", "2");  // wide.png, 40 x 20: the square 20 wide at x 10
    const Node& photo = *scene().root().find_descendant("PickerPhoto");
    // Pointer positions are in canvas units and the crop is in picture pixels; this factor
    // converts between them.
    const float pixel = photo.size.x * photo.world_scale() / 40;  // one picture pixel in canvas units
    const Vec2 at = photo.world_position();
    scene().pointer_down(at);
    scene().pointer_move({at.x - 4 * pixel, at.y});
    // Four pixels to the left takes x from 10 to 6.
    EXPECT_NEAR(picker.crop_rect().x, 6, 0.01);
    scene().pointer_move({at.x - 30 * pixel, at.y + 5 * pixel});  // past the left edge; up is off the picture too
    EXPECT_NEAR(picker.crop_rect().x, 0, 0.01);
    EXPECT_NEAR(picker.crop_rect().y, 0, 0.01);
    // The drag works by steps from the last pointer position, not from where it began: moving from
    // -30 to -25 adds 5 to the held x of 0. Measured from the start, the square would still sit at
    // the edge.
    scene().pointer_move({at.x - 25 * pixel, at.y});
    EXPECT_NEAR(picker.crop_rect().x, 5, 0.01);
    scene().pointer_up({at.x - 25 * pixel, at.y});
    EXPECT_TRUE(picker.is_open()) << "a drag presses nothing";
    EXPECT_EQ(scene().press_enter()->name, "PickerUse");
    EXPECT_FALSE(picker.is_open());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->rgba()[0], 5);
}

TEST_F(PickerTest, ErrorsAndCancelAreReported) {
    picker.browse_image(scene(), true, 1);
    scene().invoke("Picker_Choose", "1");  // broken.jpg
    // The choice is reported before decoding is tried, so a broken picture gives both events, in
    // this order, and the picker stays open for another choice.
    EXPECT_EQ(events, (std::vector<std::string>{"select broken.jpg", "error"}));
    EXPECT_TRUE(picker.is_open());
    scene().invoke("Picker_FolderText", (folder / "nowhere").string());
    scene().invoke("Picker_Open", "");
    EXPECT_EQ(events.back(), "error");
    // The failed open left the earlier listing in place, so 0 is still the holiday folder.
    scene().invoke("Picker_Choose", "0");  // into holiday/
    EXPECT_EQ(picker.folder(), (folder / "holiday").string());
    // Back cancels the picker even from a subfolder; it does not climb to the parent.
    EXPECT_TRUE(picker.handle_back());
    EXPECT_EQ(events.back(), "cancel");
    EXPECT_FALSE(picker.is_open());
    // A closed picker reports the key as unused, which leaves it to the caller.
    EXPECT_FALSE(picker.handle_back());
}

}  // namespace
}  // namespace valcor::test
