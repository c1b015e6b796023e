#include "server/picture.h"

#include <cstdio>
#include <csetjmp>
#include <cstring>
#include <memory>
#include <vector>

#include <jpeglib.h>

namespace valcor::server {

namespace {

struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void error_exit(j_common_ptr info) {
    auto* manager = reinterpret_cast<ErrorManager*>(info->err);
    (*info->err->format_message)(info, manager->message);
    std::longjmp(manager->jump, 1);
}

void no_output(j_common_ptr) {}

struct Decoded {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;
};

// Pixels beyond this are refused before any is decoded, so a small file cannot claim a huge picture.
constexpr unsigned long max_pixels = 40'000'000;

bool decode(const std::string& jpeg, Decoded* out, std::string* why) {
    jpeg_decompress_struct info;
    ErrorManager errors;
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = error_exit;
    errors.base.output_message = no_output;
    if (setjmp(errors.jump)) {
        *why = errors.message;
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(jpeg.data()), static_cast<unsigned long>(jpeg.size()));
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) {
        *why = "no JPEG header";
        jpeg_destroy_decompress(&info);
        return false;
    }
    if (static_cast<unsigned long>(info.image_width) * info.image_height > max_pixels) {
        *why = "picture too large";
        jpeg_destroy_decompress(&info);
        return false;
    }
    info.out_color_space = JCS_RGB;
    // Decode at a reduced scale when the picture is far larger than what is kept.
    info.scale_num = 1;
    info.scale_denom = 1;
    for (unsigned denom : {8u, 4u, 2u}) {
        if (info.image_width / denom >= avatar_size && info.image_height / denom >= avatar_size) {
            info.scale_denom = denom;
            break;
        }
    }
    jpeg_start_decompress(&info);
    out->width = static_cast<int>(info.output_width);
    out->height = static_cast<int>(info.output_height);
    out->rgb.resize(static_cast<size_t>(out->width) * out->height * 3);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = out->rgb.data() + static_cast<size_t>(info.output_scanline) * out->width * 3;
        jpeg_read_scanlines(&info, &row, 1);
    }
    // Warnings mean damaged data (for instance a cut-off file) that libjpeg papered over.
    bool damaged = errors.base.num_warnings > 0;
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    if (damaged) {
        *why = "damaged JPEG data";
        return false;
    }
    return true;
}

// Box filter: each output pixel averages the source pixels it covers (at least one).
std::vector<unsigned char> resize(const Decoded& source, int size) {
    std::vector<unsigned char> out(static_cast<size_t>(size) * size * 3);
    for (int y = 0; y < size; ++y) {
        int y0 = y * source.height / size, y1 = std::max(y0 + 1, (y + 1) * source.height / size);
        for (int x = 0; x < size; ++x) {
            int x0 = x * source.width / size, x1 = std::max(x0 + 1, (x + 1) * source.width / size);
            unsigned long sum[3] = {0, 0, 0};
            for (int sy = y0; sy < y1; ++sy) {
                const unsigned char* row = source.rgb.data() + (static_cast<size_t>(sy) * source.width + x0) * 3;
                for (int sx = x0; sx < x1; ++sx, row += 3)
                    for (int c = 0; c < 3; ++c) sum[c] += row[c];
            }
            unsigned long count = static_cast<unsigned long>(y1 - y0) * (x1 - x0);
            for (int c = 0; c < 3; ++c)
                out[(static_cast<size_t>(y) * size + x) * 3 + c] = static_cast<unsigned char>(sum[c] / count);
        }
    }
    return out;
}

bool encode(const std::vector<unsigned char>& rgb, int size, std::string* out, std::string* why) {
    jpeg_compress_struct info;
    ErrorManager errors;
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = error_exit;
    errors.base.output_message = no_output;
    unsigned char* buffer = nullptr;
    unsigned long length = 0;
    if (setjmp(errors.jump)) {
        *why = errors.message;
        jpeg_destroy_compress(&info);
        std::free(buffer);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &buffer, &length);
    info.image_width = static_cast<JDIMENSION>(size);
    info.image_height = static_cast<JDIMENSION>(size);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 85, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<unsigned char*>(rgb.data()) + static_cast<size_t>(info.next_scanline) * size * 3;
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    out->assign(reinterpret_cast<char*>(buffer), length);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return true;
}

}  // namespace

std::optional<std::string> reencode_avatar(const std::string& jpeg, std::string* why) {
    std::string reason;
    if (jpeg.size() < 4 || static_cast<unsigned char>(jpeg[0]) != 0xFF || static_cast<unsigned char>(jpeg[1]) != 0xD8) {
        if (why) *why = "not a JPEG";
        return std::nullopt;
    }
    auto decoded = std::make_unique<Decoded>();
    if (!decode(jpeg, decoded.get(), &reason)) {
        if (why) *why = reason;
        return std::nullopt;
    }
    std::vector<unsigned char> pixels = resize(*decoded, avatar_size);
    std::string out;
    if (!encode(pixels, avatar_size, &out, &reason)) {
        if (why) *why = reason;
        return std::nullopt;
    }
    return out;
}

}  // namespace valcor::server
