/*
 * Makes JPEG images in memory for tests, with a chosen number of scans, and can change or read the
 * size an image states. make_jpeg compresses a simple gradient with libjpeg, claim_size patches
 * the header of a finished image without touching its pixels, and jpeg_size reads the header back.
 */
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

#include "tests/server/jpeg_fixture.h"

namespace valcor::test {

std::string make_jpeg(int width, int height, JpegScans scans, int quality) {
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    // The error manager must be in place before the compressor is created. The standard one ends
    // the process on a fatal error, so no return codes are checked below.
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    // Starting from null makes libjpeg allocate and grow the buffer itself; it stays ours to free.
    unsigned char* buffer = nullptr;
    unsigned long length = 0;
    jpeg_mem_dest(&info, &buffer, &length);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    std::vector<jpeg_scan_info> script;
    if (scans == JpegScans::progressive) jpeg_simple_progression(&info);
    if (scans == JpegScans::sixty_four) {
        // One first scan for the DC values without their low 9 bits, 9 scans adding those bits one
        // by one, then 18 AC coefficients for each of 3 components: 1 + 9 + 54 = 64.
        script.push_back(jpeg_scan_info{3, {0, 1, 2, 0}, 0, 0, 0, 9});
        for (int bit = 8; bit >= 0; --bit) script.push_back(jpeg_scan_info{3, {0, 1, 2, 0}, 0, 0, bit + 1, bit});
        for (int component = 0; component < 3; ++component)
            for (int k = 1; k <= 18; ++k) script.push_back(jpeg_scan_info{1, {component, 0, 0, 0}, k, k, 0, 0});
    }
    // With top 0 this gives 1 + 3 * 63 = 190 scans; with top 10 each becomes 11, so 2090.
    if (scans == JpegScans::every_coefficient || scans == JpegScans::every_bit) {
        const int top = scans == JpegScans::every_bit ? 10 : 0;  // the most low bits a first scan may leave out
        script.push_back(jpeg_scan_info{3, {0, 1, 2, 0}, 0, 0, 0, top});
        for (int bit = top - 1; bit >= 0; --bit) script.push_back(jpeg_scan_info{3, {0, 1, 2, 0}, 0, 0, bit + 1, bit});
        for (int component = 0; component < 3; ++component)
            for (int k = 1; k < 64; ++k) {
                script.push_back(jpeg_scan_info{1, {component, 0, 0, 0}, k, k, 0, top});
                for (int bit = top - 1; bit >= 0; --bit)
                    script.push_back(jpeg_scan_info{1, {component, 0, 0, 0}, k, k, bit + 1, bit});
            }
    }
    if (!script.empty()) {
        // libjpeg keeps this pointer, so script must live until compression finishes.
        info.scan_info = script.data();
        info.num_scans = static_cast<int>(script.size());
    }
    jpeg_start_compress(&info, TRUE);
    std::vector<unsigned char> row(static_cast<size_t>(width) * 3);
    while (info.next_scanline < info.image_height) {
        for (int x = 0; x < width; ++x) {
            row[static_cast<size_t>(x) * 3] = static_cast<unsigned char>(x);
            row[static_cast<size_t>(x) * 3 + 1] = static_cast<unsigned char>(info.next_scanline);
            row[static_cast<size_t>(x) * 3 + 2] = 128;
        }
        JSAMPROW pointer = row.data();
        jpeg_write_scanlines(&info, &pointer, 1);
    }
    jpeg_finish_compress(&info);
    // Copied before the buffer is freed; length is final only after jpeg_finish_compress.
    std::string out(reinterpret_cast<char*>(buffer), length);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return out;
}

std::string claim_size(std::string jpeg, int width, int height) {
    // Starts after the two-byte start marker and patches the first baseline or progressive frame
    // header found. Height comes before width, high byte first: 5000 is stored as 0x13, 0x88.
    // Without such a header the image returns unchanged.
    for (size_t at = 2; at + 9 < jpeg.size(); ++at) {
        unsigned char marker = static_cast<unsigned char>(jpeg[at + 1]);
        if (static_cast<unsigned char>(jpeg[at]) != 0xFF || (marker != 0xC0 && marker != 0xC2)) continue;
        jpeg[at + 5] = static_cast<char>(height >> 8);
        jpeg[at + 6] = static_cast<char>(height & 0xFF);
        jpeg[at + 7] = static_cast<char>(width >> 8);
        jpeg[at + 8] = static_cast<char>(width & 0xFF);
        break;
    }
    return jpeg;
}

std::pair<int, int> jpeg_size(const std::string& jpeg) {
    jpeg_decompress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(jpeg.data()), static_cast<unsigned long>(jpeg.size()));
    std::pair<int, int> size{0, 0};
    // Only the header is read, so this reports the stated size, even one set by claim_size.
    if (jpeg_read_header(&info, TRUE) == JPEG_HEADER_OK)
        size = {static_cast<int>(info.image_width), static_cast<int>(info.image_height)};
    jpeg_destroy_decompress(&info);
    return size;
}

}  // namespace valcor::test
