/*
 * Takes a picture of the lobby and hands it to the platform's share sheet with the invitation text
 * and store link. The task waits for the end of the frame, writes the PNG and opens the sheet;
 * without a screenshot it goes on with an empty path, and without a sheet it only logs the result.
 */
#include "ads/lobby_share.h"

#include <algorithm>
#include <vector>

#include "ads/png_rgb.h"
#include "build_settings.h"
#include "platform/scene.h"
#include "platform/share_sheet.h"

namespace valcor {

void LobbyShare::share() { scene_.scheduler().start(TakeScreenshotAndShare()); }

std::string LobbyShare::write_screenshot() {
    Platform& platform = scene_.platform();
    PicturePtr shot = platform.pictures.read_screen();
    // Only the Pixels kind is accepted, because the copy below reads rgba() directly.
    if (!shot || shot->kind() != Picture::Kind::Pixels) return {};
    // Exactly the screen's size: what the frame lacks stays black.
    const int width = platform.screen.width(), height = platform.screen.height();
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3, 0);
    const int w = std::min(width, shot->width()), h = std::min(height, shot->height());
    const std::vector<std::uint8_t>& rgba = shot->rgba();
    // Copies the overlap and drops alpha. With a screen 100 wide and a frame 120 wide, pixel (2,
    // 1) goes from byte 122 * 4 = 488 to byte 102 * 3 = 306.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                rgb[(static_cast<std::size_t>(y) * width + x) * 3 + c] =
                    rgba[(static_cast<std::size_t>(y) * shot->width() + x) * 4 + c];
    shot.reset();
    return platform.pictures.write_temp_file(file_name, encode_png_rgb(width, height, rgb));
}

Task LobbyShare::TakeScreenshotAndShare() {
    co_await end_of_frame();
    const std::string path = write_screenshot();
    Platform& platform = scene_.platform();
    if (path.empty()) platform.log.line("share: no screenshot could be written; sharing the text alone");
    ShareSheet* sheet = platform.share;
    if (!sheet) {
        platform.log.line("Share result: NotShared, selected app: (no share sheet)");
        co_return;
    }
    // The handler captures the log and not `this`, so it does not depend on this object still
    // existing when the sheet closes.
    Log& log = platform.log;
    sheet->share(scene_, ShareContent{path, subject, invitation(game_code_), build::store_link},
                 [&log](ShareResult result, const std::string& target) {
                     log.line(std::string("Share result: ") + share_result_name(result) + ", selected app: " + target);
                 });
}

bool LobbyShare::handle_back() {
    ShareSheet* sheet = scene_.platform().share;
    return sheet && sheet->is_open() && sheet->handle_back();
}

}  // namespace valcor
