#include <gtest/gtest.h>

#include "platform/user_pictures.h"

namespace valcor {
namespace {

// Draws any picture as opaque white at the asked size; nothing when asked for nothing.
class WhiteCodec final : public PictureCodec {
public:
    PicturePtr render(const Picture&, int width, int height) override {
        if (width <= 0 || height <= 0) return nullptr;
        return Picture::pixels(width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 4, 255));
    }
    std::optional<std::pair<int, int>> natural_size(const Picture&) override { return std::pair{10, 10}; }
    std::string encode_png(const Picture&) override { return {}; }
    std::string encode_jpeg(const Picture&, int) override { return {}; }
    std::string write_temp_file(const std::string&, const std::string&) override { return {}; }
    PicturePtr read_screen() override { return nullptr; }
};

TEST(UserPictures, APhotoIsCutRoundWithASmoothRim) {
    WhiteCodec codec;
    const PicturePtr round = round_picture(codec, *Picture::encoded("a photo"), 64);
    ASSERT_TRUE(round);
    ASSERT_EQ(round->width(), 64);
    const auto alpha = [&](int x, int y) { return round->rgba()[(static_cast<std::size_t>(y) * 64 + x) * 4 + 3]; };
    EXPECT_EQ(alpha(32, 32), 255);  // the middle
    EXPECT_EQ(alpha(32, 1), 255);   // just inside the top of the circle
    for (auto [x, y] : {std::pair{0, 0}, {63, 0}, {0, 63}, {63, 63}, {5, 5}}) EXPECT_EQ(alpha(x, y), 0) << x << "," << y;
    // On the rim, partly.
    int partial = 0;
    for (int x = 0; x < 64; ++x) partial += alpha(x, 10) > 0 && alpha(x, 10) < 255;
    EXPECT_GT(partial, 0);
    EXPECT_EQ(round->rgba()[(32 * 64 + 32) * 4], 255) << "the colours stay";
    // By default at the photo's own size.
    const PicturePtr natural = round_picture(codec, *Picture::encoded("a photo"));
    ASSERT_TRUE(natural);
    EXPECT_EQ(natural->width(), 10);
    EXPECT_EQ(round_picture(codec, *Picture::encoded("a photo"), -1), nullptr);
}

}  // namespace
}  // namespace valcor
