#pragma once
// Pictures made in code for the server's tests and attack script, so neither needs files.
#include <string>
#include <utility>

namespace valcor::test {

// A JPEG picture of the given size, encoded here so tests need no files: baseline, progressive in
// the usual ten scans, progressive with a scan of its own for every coefficient of every component
// (190 scans), or that again with every bit of every coefficient in a scan of its own (2,090 scans);
// or 64 scans, as many as the server takes by default: the DC bits one by one, then single coefficients.
enum class JpegScans { baseline, progressive, every_coefficient, every_bit, sixty_four };
// `quality` as libjpeg takes it (75, its default, unless a file must come out smaller).
std::string make_jpeg(int width, int height, JpegScans scans = JpegScans::baseline, int quality = 75);
// The same file with other dimensions in its frame header, as a crafted file would claim.
std::string claim_size(std::string jpeg, int width, int height);
// Width and height from a JPEG's header, or {0, 0}.
std::pair<int, int> jpeg_size(const std::string& jpeg);

}  // namespace valcor::test
