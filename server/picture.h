#pragma once
#include <cstddef>
#include <optional>
#include <string>

namespace valcor::server {

// What one upload may cost to decode. A small file can claim a huge picture or thousands of
// progressive scans; each is refused before (pixels, scans) or while (time, memory) it is decoded.
struct PictureLimits {
    unsigned long max_pixels = 2048UL * 2048UL;
    int max_scans = 64;
    int max_ms = 2000;
    size_t max_memory = 64UL * 1024 * 1024;
};

// Decodes an uploaded JPEG and encodes it again at 300 x 300, so that what is stored and served is
// only pixels we made (no metadata, no trailing data). nullopt with the reason when it does not decode.
std::optional<std::string> reencode_avatar(const std::string& jpeg, const PictureLimits& limits, std::string* why);

// The number of scans (start-of-scan markers) in a JPEG stream, walking its markers; -1 when the
// stream is not made of well-formed markers.
int count_jpeg_scans(const std::string& jpeg);

constexpr int avatar_size = 300;

}  // namespace valcor::server
