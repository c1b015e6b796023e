// Writes the pictures the attack script uploads into a folder: a small plain one, progressive ones
// with as many scans as the server takes, and crafted ones with a scan for every bit of every
// coefficient (2,090 scans), small and 6320x6320 (under 2 MB, as they compress to almost nothing).
// Usage: attack_jpegs DIR
#include <cstdio>
#include <fstream>
#include <string>

#include "tests/server/jpeg_fixture.h"

namespace {

using valcor::test::JpegScans;

bool write_jpeg(const std::string& path, int width, int height, JpegScans scans) {
    // A lower quality keeps the largest one under the upload limit, so it is refused for its scans.
    const std::string jpeg = valcor::test::make_jpeg(width, height, scans, 50);
    std::ofstream file(path, std::ios::binary);
    file.write(jpeg.data(), static_cast<std::streamsize>(jpeg.size()));
    file.close();
    return !jpeg.empty() && !file.fail();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: attack_jpegs DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    const bool written = write_jpeg(dir + "/small.jpg", 64, 64, JpegScans::baseline) &&
                         write_jpeg(dir + "/scans64_2048.jpg", 2048, 2048, JpegScans::sixty_four) &&
                         write_jpeg(dir + "/bits_1000.jpg", 1000, 1000, JpegScans::every_bit) &&
                         write_jpeg(dir + "/bits_6320.jpg", 6320, 6320, JpegScans::every_bit);
    if (!written) std::fprintf(stderr, "attack_jpegs: could not write into %s\n", dir.c_str());
    return written ? 0 : 1;
}
