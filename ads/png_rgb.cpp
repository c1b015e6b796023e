/*
 * Encodes RGB pixels as a PNG held in a string. Each row is first filtered into small byte values,
 * the filtered rows are compressed into one deflate block, and the result is wrapped in a zlib
 * stream and then in PNG chunks. The chunk checksum covers the stored bytes, while the zlib
 * checksum covers the filtered rows before compression.
 */
#include "ads/png_rgb.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace valcor {

namespace {

// Checksums from `from` to the end of the string, so chunk() can leave out what precedes its type.
// The table is built once, on the first call.
std::uint32_t crc32(const std::string& bytes, std::size_t from) {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = from; i < bytes.size(); ++i) c = table[(c ^ static_cast<std::uint8_t>(bytes[i])) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// Both sums stay below 65521, so the 32-bit additions cannot overflow. The single byte 1 gives a =
// 2 and b = 2, hence 0x00020002.
std::uint32_t adler32(const std::vector<std::uint8_t>& data) {
    std::uint32_t a = 1, b = 0;
    for (std::uint8_t byte : data) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    return (b << 16) | a;
}

// Highest byte first, as PNG and zlib require: 0x102 is written as 00 00 01 02.
void put32(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xFF);
}

// The length counts the data alone, but the CRC takes in the type as well; that is why start is
// noted after the length is written.
void chunk(std::string& png, const char* type, const std::string& data) {
    put32(png, static_cast<std::uint32_t>(data.size()));
    const std::size_t start = png.size();
    png += type;
    png += data;
    put32(png, crc32(png, start));
}

// Packs bits into bytes from the lowest bit up. Whole bytes go out by themselves; the last partial
// one needs flush().
class BitWriter {
public:
    explicit BitWriter(std::string& out) : out_(out) {}
    // Extra bits and headers go least significant bit first.
    void bits(std::uint32_t value, int count) {
        for (int i = 0; i < count; ++i) bit((value >> i) & 1);
    }
    // Huffman codes go most significant bit first.
    void code(std::uint32_t value, int count) {
        for (int i = count - 1; i >= 0; --i) bit((value >> i) & 1);
    }
    // Fills the open byte with zero bits; on a byte boundary it adds nothing.
    void flush() {
        if (used_) out_ += static_cast<char>(current_);
        current_ = 0;
        used_ = 0;
    }

private:
    void bit(std::uint32_t b) {
        current_ |= static_cast<std::uint8_t>(b << used_);
        if (++used_ == 8) flush();
    }
    std::string& out_;
    std::uint8_t current_ = 0;
    int used_ = 0;
};

// The fixed Huffman code of a literal/length symbol.
void symbol(BitWriter& w, int s) {
    // Literals are 0 to 255, 256 ends the block and higher symbols are match lengths. The literal
    // 65 becomes 0x71 in 8 bits; 256 becomes seven zero bits.
    if (s < 144) w.code(0x30 + s, 8);
    else if (s < 256) w.code(0x190 + (s - 144), 9);
    else if (s < 280) w.code(s - 256, 7);
    else w.code(0xC0 + (s - 280), 8);
}

// Entry i belongs to symbol 257 + i: the shortest length it covers, with length_extra giving the
// bits that select one above it. The distance tables work the same way.
constexpr int length_base[] = {3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27,
                               31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr int length_extra[] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr int distance_base[] = {1, 2, 3, 4, 5, 7, 9, 13, 17, 25, 33, 49, 65, 97, 129,
                                 193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr int distance_extra[] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// Needs a length of 3 to 258 and a distance of 1 to 32768, or the table searches have no valid
// entry. Length 20 gives l = 12: symbol 269 and the value 1 in 2 bits. Distance 1000 gives d = 19
// and the value 231 in 8 bits.
void match(BitWriter& w, int length, int distance) {
    int l = 28;
    while (length_base[l] > length) --l;
    symbol(w, 257 + l);
    w.bits(length - length_base[l], length_extra[l]);
    int d = 29;
    while (distance_base[d] > distance) --d;
    w.code(d, 5);
    w.bits(distance - distance_base[d], distance_extra[d]);
}

// One deflate block with the fixed codes; greedy matching over hash chains. Screens are mostly
// flat colour, which this squeezes well enough to share.
std::string deflate_fixed(const std::vector<std::uint8_t>& data) {
    // The window and longest match are limits of the deflate format; raising them gives unreadable
    // output. max_chain only trades speed for size.
    constexpr int window = 32768, max_length = 258, hash_size = 1 << 15, max_chain = 24;
    std::string out;
    BitWriter w(out);
    w.bits(1, 1);  // final block
    w.bits(1, 2);  // fixed Huffman codes
    // head holds the newest position for each hash and previous links it to older ones; -1 ends a
    // chain.
    std::vector<int> head(hash_size, -1), previous(data.size(), -1);
    const int n = static_cast<int>(data.size());
    auto hash = [&](int i) { return ((data[i] << 10) ^ (data[i + 1] << 5) ^ data[i + 2]) & (hash_size - 1); };
    auto insert = [&](int i) {
        // The last two positions have no three bytes to hash.
        if (i + 2 >= n) return;
        const int h = hash(i);
        previous[i] = head[h];
        head[h] = i;
    };
    int i = 0;
    while (i < n) {
        int best_length = 0, best_distance = 0;
        if (i + 2 < n) {
            int candidate = head[hash(i)];
            for (int steps = 0; candidate >= 0 && i - candidate <= window && steps < max_chain; ++steps) {
                const int limit = std::min(max_length, n - i);
                // Different triples may share a hash, so the bytes themselves are compared. A
                // match may run into the bytes it is producing: in "aaaaaa" the first is a literal
                // and the other five are one match at distance 1.
                int length = 0;
                while (length < limit && data[candidate + length] == data[i + length]) ++length;
                if (length > best_length) {
                    best_length = length;
                    best_distance = i - candidate;
                    if (length == limit) break;
                }
                candidate = previous[candidate];
            }
        }
        if (best_length >= 3) {
            match(w, best_length, best_distance);
            // Positions inside the match are entered too, so later data can refer to them.
            for (int k = 0; k < best_length; ++k) insert(i + k);
            i += best_length;
        } else {
            symbol(w, data[i]);
            insert(i);
            ++i;
        }
    }
    // The decoder needs the end symbol, and the flush puts the checksum that follows on a byte
    // boundary.
    symbol(w, 256);
    w.flush();
    return out;
}

// Each row behind the filter (none, left or up) whose bytes stray least from zero.
std::vector<std::uint8_t> filtered_rows(int width, int height, const std::vector<std::uint8_t>& rgb) {
    const std::size_t stride = static_cast<std::size_t>(width) * 3;
    std::vector<std::uint8_t> out;
    out.reserve((stride + 1) * height);
    std::vector<std::uint8_t> candidate[3];
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = rgb.data() + stride * y;
        const std::uint8_t* up = y > 0 ? row - stride : nullptr;
        int best = 0;
        long best_cost = -1;
        for (int type = 0; type < 3; ++type) {
            candidate[type].resize(stride);
            long cost = 0;
            for (std::size_t x = 0; x < stride; ++x) {
                // Three bytes back is the same channel of the pixel to the left. Neighbours
                // outside the picture count as 0.
                const std::uint8_t left = x >= 3 ? row[x - 3] : 0, above = up ? up[x] : 0;
                const std::uint8_t value = static_cast<std::uint8_t>(row[x] - (type == 1 ? left : type == 2 ? above : 0));
                candidate[type][x] = value;
                // Treats the byte as signed distance from zero: 10 - 12 wraps to 254 and costs 2.
                cost += value < 128 ? value : 256 - value;
            }
            // On a tie the lower type wins. The type numbers 0, 1 and 2 are written to the file as
            // PNG's own filter numbers.
            if (best_cost < 0 || cost < best_cost) {
                best_cost = cost;
                best = type;
            }
        }
        out.push_back(static_cast<std::uint8_t>(best));
        out.insert(out.end(), candidate[best].begin(), candidate[best].end());
    }
    return out;
}

}  // namespace

std::string encode_png_rgb(int width, int height, const std::vector<std::uint8_t>& rgb) {
    // Invalid dimensions or too few bytes give an empty string, which callers must check for.
    if (width <= 0 || height <= 0 || rgb.size() < static_cast<std::size_t>(width) * height * 3) return {};
    const std::vector<std::uint8_t> raw = filtered_rows(width, height, rgb);

    std::string ihdr;
    put32(ihdr, static_cast<std::uint32_t>(width));
    put32(ihdr, static_cast<std::uint32_t>(height));
    // The explicit length is needed because the header contains zero bytes, where a plain C string
    // would stop.
    ihdr += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, truecolour, deflate, no interlace

    std::string zlib("\x78\x01", 2);
    zlib += deflate_fixed(raw);
    put32(zlib, adler32(raw));

    std::string png("\x89PNG\r\n\x1a\n", 8);
    chunk(png, "IHDR", ihdr);
    chunk(png, "IDAT", zlib);
    chunk(png, "IEND", "");
    return png;
}

}  // namespace valcor
