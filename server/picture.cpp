/*
 * Turns an uploaded JPEG into a small square one, built afresh from its pixels. The compressed
 * data is first walked without decoding to count its scans, then decoded under limits on time,
 * memory and size, averaged down or stretched to the avatar size, and encoded again. libjpeg
 * reports errors through callbacks that must not return, so they jump back to a point set in the
 * decoding or encoding function, which cleans up and passes the reason on.
 */
#include "server/picture.h"

#include <chrono>
#include <cstdio>
#include <csetjmp>
#include <cstring>
#include <memory>
#include <vector>

#include <jpeglib.h>

namespace valcor::server {

namespace {

// `base` has to stay the first member: libjpeg hands back a pointer to it, which the callbacks
// cast to the whole struct. `Deadline` relies on the same layout.
struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// Called by the decoder between its steps: a decoding past its time is given up.
struct Deadline {
    jpeg_progress_mgr base;
    std::chrono::steady_clock::time_point end;
    ErrorManager* errors;
};

void check_deadline(j_common_ptr info) {
    auto* deadline = reinterpret_cast<Deadline*>(info->progress);
    if (std::chrono::steady_clock::now() <= deadline->end) return;
    // The progress callback has no return value to stop with, so it leaves the way an error does,
    // with its own text in place of libjpeg's.
    std::snprintf(deadline->errors->message, sizeof deadline->errors->message, "picture took too long to decode");
    std::longjmp(deadline->errors->jump, 1);
}

// libjpeg's own handler ends the process; this one keeps the message and jumps to the `setjmp` of
// the running call.
void error_exit(j_common_ptr info) {
    auto* manager = reinterpret_cast<ErrorManager*>(info->err);
    (*info->err->format_message)(info, manager->message);
    std::longjmp(manager->jump, 1);
}

// Replaces the default, which prints messages to stderr.
void no_output(j_common_ptr) {}

// Rows run from top to bottom without padding, three bytes to a pixel.
struct Decoded {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;
};

bool decode(const std::string& jpeg, const PictureLimits& limits, Decoded* out, std::string* why) {
    jpeg_decompress_struct info;
    ErrorManager errors;
    Deadline deadline{};
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = error_exit;
    errors.base.output_message = no_output;
    deadline.base.progress_monitor = check_deadline;
    deadline.end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limits.max_ms);
    deadline.errors = &errors;
    // The first pass gives 0 and goes on; an error or a passed deadline comes back here with 1. A
    // jump runs no destructors, so locals that own memory must not be created below this point.
    // The pixels live in `out`, which the caller owns.
    if (setjmp(errors.jump)) {
        *why = errors.message;
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    // Set only now because creating the decoder clears the struct, apart from its error manager.
    // The memory manager used below does not exist before that either.
    info.progress = &deadline.base;
    // Past this the decoder fails instead of allocating more (it has no backing store to spill to).
    info.mem->max_memory_to_use = static_cast<long>(limits.max_memory);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(jpeg.data()), static_cast<unsigned long>(jpeg.size()));
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) {
        *why = "no JPEG header";
        jpeg_destroy_decompress(&info);
        return false;
    }
    // The size is known from the header alone, so an oversized picture is refused before memory
    // for its pixels is taken.
    if (static_cast<unsigned long>(info.image_width) * info.image_height > limits.max_pixels) {
        *why = "picture too large";
        jpeg_destroy_decompress(&info);
        return false;
    }
    info.out_color_space = JCS_RGB;
    // Decode at a reduced scale when the picture is far larger than what is kept.
    info.scale_num = 1;
    info.scale_denom = 1;
    // Takes the strongest reduction that leaves both sides at least `avatar_size`. If that were
    // 256, a picture of 1100 by 2100 would fail at 8 (137 wide) and pass at 4 (275 by 525).
    for (unsigned denom : {8u, 4u, 2u}) {
        if (info.image_width / denom >= avatar_size && info.image_height / denom >= avatar_size) {
            info.scale_denom = denom;
            break;
        }
    }
    jpeg_start_decompress(&info);
    // The output size is final only once decompression has started, as it depends on the scale;
    // the buffer is sized from it, not from the header's size.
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
        // Integer bounds make neighbouring boxes meet without gaps: 5 rows into 2 gives rows 0-1
        // and 2-4. When enlarging, `max` keeps one row per box, so 2 rows into 4 gives 0, 0, 1, 1.
        // Width and height are scaled separately, so a picture that is not square is squeezed
        // rather than cropped.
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
    // A null buffer makes libjpeg allocate one and grow it as needed; it is released with `free`,
    // as destroying the compressor leaves it alone.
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
    // The defaults depend on the input colour space, so that comes first, and they set a quality
    // of their own, so the wanted one comes after.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 85, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        // The interface takes rows that are not const, though the encoder only reads them.
        JSAMPROW row = const_cast<unsigned char*>(rgb.data()) + static_cast<size_t>(info.next_scanline) * size * 3;
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    // `buffer` and `length` are final only after the compressor has finished.
    out->assign(reinterpret_cast<char*>(buffer), length);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return true;
}

}  // namespace

// Walks from marker to marker without decoding and gives -1 when the structure breaks. A
// progressive JPEG can hold many scans, each adding decoding work over the same pixels, so the
// count tells the cost beforehand.
int count_jpeg_scans(const std::string& jpeg) {
    const auto byte = [&](size_t at) { return static_cast<unsigned char>(jpeg[at]); };
    if (jpeg.size() < 4 || byte(0) != 0xFF || byte(1) != 0xD8) return -1;
    int scans = 0;
    size_t at = 2;
    while (at + 1 < jpeg.size()) {
        if (byte(at) != 0xFF) return -1;
        unsigned char marker = byte(at + 1);
        if (marker == 0xFF) {  // fill byte before a marker
            ++at;
            continue;
        }
        if (marker == 0xD9) return scans;  // end of image
        at += 2;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;  // markers without a segment
        if (at + 1 >= jpeg.size()) return -1;
        // The length is big-endian and includes its own two bytes: 00 10 means 16, so `at` moves
        // 16 on from the length field. A value below 2 is therefore malformed.
        size_t length = static_cast<size_t>(byte(at)) << 8 | byte(at + 1);
        if (length < 2 || at + length > jpeg.size()) return -1;
        at += length;
        if (marker != 0xDA) continue;
        ++scans;
        // The entropy-coded data runs to the next marker that is neither a stuffed 0xFF nor a restart.
        while (at + 1 < jpeg.size() &&
               !(byte(at) == 0xFF && byte(at + 1) != 0x00 && !(byte(at + 1) >= 0xD0 && byte(at + 1) <= 0xD7)))
            ++at;
    }
    // Data that stops without an end marker still gives its count; the decoder's warnings then
    // reveal the cut.
    return scans;
}

// The cheap scan count comes before the decoder is started, and exactly `max_scans` is still
// allowed. `why` may be null. Only pixels pass from decoding to encoding, so metadata in the
// upload, such as Exif, does not reach the result.
std::optional<std::string> reencode_avatar(const std::string& jpeg, const PictureLimits& limits, std::string* why) {
    std::string reason;
    int scans = count_jpeg_scans(jpeg);
    if (scans < 0) {
        if (why) *why = "not a JPEG";
        return std::nullopt;
    }
    if (scans > limits.max_scans) {
        if (why) *why = "too many scans";
        return std::nullopt;
    }
    auto decoded = std::make_unique<Decoded>();
    if (!decode(jpeg, limits, decoded.get(), &reason)) {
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
