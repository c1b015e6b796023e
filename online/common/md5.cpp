/*
 * Computes MD5 digests piece by piece. Md5::add passes full 64-byte blocks to process_block, which
 * folds them into the four state words, and keeps the remainder in block_ for the next call.
 * Md5::finish pads that remainder, adds the total length and writes the state out as bytes. Pieces
 * must be added in order and finish called once, last, since it mixes the padding into the same
 * state. md5_digest does all this for a single text.
 */
#include "online/common/md5.h"

#include <algorithm>
#include <cstring>

namespace valcor {
namespace {

// n must be 1..31, because shifting a 32-bit value by 32 is undefined; the steps below use 4..23.
constexpr std::uint32_t rotate_left(std::uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// Builds the word from single bytes, lowest first, so the result does not depend on the machine's
// byte order or on the alignment of the pointer. Each byte is widened before its shift, so a high
// bit is never shifted into the sign of an int.
std::uint32_t word(const std::uint8_t* bytes) {
    return std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[2]) << 16 |
           std::uint32_t(bytes[3]) << 24;
}

// The 64 steps of RFC 1321, section 3.4, written out: each with its own word, shift and constant,
// so that nothing is looked up or branched on.
void process_block(std::array<std::uint32_t, 4>& state, const std::uint8_t* block) {
    std::uint32_t x[16];
    for (int i = 0; i < 16; ++i) x[i] = word(block + 4 * i);
    std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
// Each step overwrites just its first register. Instead of moving values around, the calls below
// rotate the names a, d, c, b, and after every four steps the names are back in their places. The
// sums are unsigned and wrap modulo 2^32, as MD5 requires. The macro reads x from the enclosing
// function.
#define VALCOR_MD5_STEP(f, a, b, c, d, k, s, t) a = b + rotate_left(a + f(b, c, d) + x[k] + t, s)
// Picks bits without a branch: where b has a 1 the result is c's bit, where it has a 0 it is d's.
// This equals (b & c) | (~b & d) with one operation less.
#define VALCOR_MD5_F(b, c, d) (d ^ (b & (c ^ d)))
// The same selection with d choosing: a 1 takes b's bit, a 0 takes c's.
#define VALCOR_MD5_G(b, c, d) (c ^ (d & (b ^ c)))
#define VALCOR_MD5_H(b, c, d) (b ^ c ^ d)
#define VALCOR_MD5_I(b, c, d) (c ^ (b | ~d))
    // The first round reads the words in order, with the shifts 7, 12, 17, 22 repeating.
    VALCOR_MD5_STEP(VALCOR_MD5_F, a, b, c, d, 0, 7, 0xd76aa478);
    VALCOR_MD5_STEP(VALCOR_MD5_F, d, a, b, c, 1, 12, 0xe8c7b756);
    VALCOR_MD5_STEP(VALCOR_MD5_F, c, d, a, b, 2, 17, 0x242070db);
    VALCOR_MD5_STEP(VALCOR_MD5_F, b, c, d, a, 3, 22, 0xc1bdceee);
    VALCOR_MD5_STEP(VALCOR_MD5_F, a, b, c, d, 4, 7, 0xf57c0faf);
    VALCOR_MD5_STEP(VALCOR_MD5_F, d, a, b, c, 5, 12, 0x4787c62a);
    VALCOR_MD5_STEP(VALCOR_MD5_F, c, d, a, b, 6, 17, 0xa8304613);
    VALCOR_MD5_STEP(VALCOR_MD5_F, b, c, d, a, 7, 22, 0xfd469501);
    VALCOR_MD5_STEP(VALCOR_MD5_F, a, b, c, d, 8, 7, 0x698098d8);
    VALCOR_MD5_STEP(VALCOR_MD5_F, d, a, b, c, 9, 12, 0x8b44f7af);
    VALCOR_MD5_STEP(VALCOR_MD5_F, c, d, a, b, 10, 17, 0xffff5bb1);
    VALCOR_MD5_STEP(VALCOR_MD5_F, b, c, d, a, 11, 22, 0x895cd7be);
    VALCOR_MD5_STEP(VALCOR_MD5_F, a, b, c, d, 12, 7, 0x6b901122);
    VALCOR_MD5_STEP(VALCOR_MD5_F, d, a, b, c, 13, 12, 0xfd987193);
    VALCOR_MD5_STEP(VALCOR_MD5_F, c, d, a, b, 14, 17, 0xa679438e);
    VALCOR_MD5_STEP(VALCOR_MD5_F, b, c, d, a, 15, 22, 0x49b40821);
    // The second round takes word (5 * i + 1) mod 16 for i = 0..15, that is 1, 6, 11, 0 and so on.
    VALCOR_MD5_STEP(VALCOR_MD5_G, a, b, c, d, 1, 5, 0xf61e2562);
    VALCOR_MD5_STEP(VALCOR_MD5_G, d, a, b, c, 6, 9, 0xc040b340);
    VALCOR_MD5_STEP(VALCOR_MD5_G, c, d, a, b, 11, 14, 0x265e5a51);
    VALCOR_MD5_STEP(VALCOR_MD5_G, b, c, d, a, 0, 20, 0xe9b6c7aa);
    VALCOR_MD5_STEP(VALCOR_MD5_G, a, b, c, d, 5, 5, 0xd62f105d);
    VALCOR_MD5_STEP(VALCOR_MD5_G, d, a, b, c, 10, 9, 0x02441453);
    VALCOR_MD5_STEP(VALCOR_MD5_G, c, d, a, b, 15, 14, 0xd8a1e681);
    VALCOR_MD5_STEP(VALCOR_MD5_G, b, c, d, a, 4, 20, 0xe7d3fbc8);
    VALCOR_MD5_STEP(VALCOR_MD5_G, a, b, c, d, 9, 5, 0x21e1cde6);
    VALCOR_MD5_STEP(VALCOR_MD5_G, d, a, b, c, 14, 9, 0xc33707d6);
    VALCOR_MD5_STEP(VALCOR_MD5_G, c, d, a, b, 3, 14, 0xf4d50d87);
    VALCOR_MD5_STEP(VALCOR_MD5_G, b, c, d, a, 8, 20, 0x455a14ed);
    VALCOR_MD5_STEP(VALCOR_MD5_G, a, b, c, d, 13, 5, 0xa9e3e905);
    VALCOR_MD5_STEP(VALCOR_MD5_G, d, a, b, c, 2, 9, 0xfcefa3f8);
    VALCOR_MD5_STEP(VALCOR_MD5_G, c, d, a, b, 7, 14, 0x676f02d9);
    VALCOR_MD5_STEP(VALCOR_MD5_G, b, c, d, a, 12, 20, 0x8d2a4c8a);
    // The third round takes word (3 * i + 5) mod 16: 5, 8, 11, 14, 1 and so on.
    VALCOR_MD5_STEP(VALCOR_MD5_H, a, b, c, d, 5, 4, 0xfffa3942);
    VALCOR_MD5_STEP(VALCOR_MD5_H, d, a, b, c, 8, 11, 0x8771f681);
    VALCOR_MD5_STEP(VALCOR_MD5_H, c, d, a, b, 11, 16, 0x6d9d6122);
    VALCOR_MD5_STEP(VALCOR_MD5_H, b, c, d, a, 14, 23, 0xfde5380c);
    VALCOR_MD5_STEP(VALCOR_MD5_H, a, b, c, d, 1, 4, 0xa4beea44);
    VALCOR_MD5_STEP(VALCOR_MD5_H, d, a, b, c, 4, 11, 0x4bdecfa9);
    VALCOR_MD5_STEP(VALCOR_MD5_H, c, d, a, b, 7, 16, 0xf6bb4b60);
    VALCOR_MD5_STEP(VALCOR_MD5_H, b, c, d, a, 10, 23, 0xbebfbc70);
    VALCOR_MD5_STEP(VALCOR_MD5_H, a, b, c, d, 13, 4, 0x289b7ec6);
    VALCOR_MD5_STEP(VALCOR_MD5_H, d, a, b, c, 0, 11, 0xeaa127fa);
    VALCOR_MD5_STEP(VALCOR_MD5_H, c, d, a, b, 3, 16, 0xd4ef3085);
    VALCOR_MD5_STEP(VALCOR_MD5_H, b, c, d, a, 6, 23, 0x04881d05);
    VALCOR_MD5_STEP(VALCOR_MD5_H, a, b, c, d, 9, 4, 0xd9d4d039);
    VALCOR_MD5_STEP(VALCOR_MD5_H, d, a, b, c, 12, 11, 0xe6db99e5);
    VALCOR_MD5_STEP(VALCOR_MD5_H, c, d, a, b, 15, 16, 0x1fa27cf8);
    VALCOR_MD5_STEP(VALCOR_MD5_H, b, c, d, a, 2, 23, 0xc4ac5665);
    // The fourth round takes word 7 * i mod 16: 0, 7, 14, 5 and so on.
    VALCOR_MD5_STEP(VALCOR_MD5_I, a, b, c, d, 0, 6, 0xf4292244);
    VALCOR_MD5_STEP(VALCOR_MD5_I, d, a, b, c, 7, 10, 0x432aff97);
    VALCOR_MD5_STEP(VALCOR_MD5_I, c, d, a, b, 14, 15, 0xab9423a7);
    VALCOR_MD5_STEP(VALCOR_MD5_I, b, c, d, a, 5, 21, 0xfc93a039);
    VALCOR_MD5_STEP(VALCOR_MD5_I, a, b, c, d, 12, 6, 0x655b59c3);
    VALCOR_MD5_STEP(VALCOR_MD5_I, d, a, b, c, 3, 10, 0x8f0ccc92);
    VALCOR_MD5_STEP(VALCOR_MD5_I, c, d, a, b, 10, 15, 0xffeff47d);
    VALCOR_MD5_STEP(VALCOR_MD5_I, b, c, d, a, 1, 21, 0x85845dd1);
    VALCOR_MD5_STEP(VALCOR_MD5_I, a, b, c, d, 8, 6, 0x6fa87e4f);
    VALCOR_MD5_STEP(VALCOR_MD5_I, d, a, b, c, 15, 10, 0xfe2ce6e0);
    VALCOR_MD5_STEP(VALCOR_MD5_I, c, d, a, b, 6, 15, 0xa3014314);
    VALCOR_MD5_STEP(VALCOR_MD5_I, b, c, d, a, 13, 21, 0x4e0811a1);
    VALCOR_MD5_STEP(VALCOR_MD5_I, a, b, c, d, 4, 6, 0xf7537e82);
    VALCOR_MD5_STEP(VALCOR_MD5_I, d, a, b, c, 11, 10, 0xbd3af235);
    VALCOR_MD5_STEP(VALCOR_MD5_I, c, d, a, b, 2, 15, 0x2ad7d2bb);
    VALCOR_MD5_STEP(VALCOR_MD5_I, b, c, d, a, 9, 21, 0xeb86d391);
#undef VALCOR_MD5_STEP
#undef VALCOR_MD5_F
#undef VALCOR_MD5_G
#undef VALCOR_MD5_H
#undef VALCOR_MD5_I
    // The result is added to the state from before the block, not stored over it, which chains
    // each block to all earlier ones.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

}  // namespace

// Between calls buffered_ stays below 64. With 40 bytes waiting, adding 100 uses 24 to complete
// the block, processes 64 more straight from the input and keeps the last 12.
void Md5::add(std::string_view bytes) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    std::size_t size = bytes.size();
    length_ += size;
    if (buffered_ > 0) {
        const std::size_t taken = std::min(size, 64 - buffered_);
        std::memcpy(block_ + buffered_, data, taken);
        buffered_ += taken;
        data += taken;
        size -= taken;
        // The block is still not full. Going on would set buffered_ to the remaining size, zero,
        // and lose the bytes just stored.
        if (buffered_ < 64) return;
        process_block(state_, block_);
        buffered_ = 0;
    }
    for (; size >= 64; data += 64, size -= 64) process_block(state_, data);
    // block_ is empty at this point, so the remainder goes to its start.
    if (size > 0) std::memcpy(block_, data, size);
    buffered_ = size;
}

std::array<std::uint8_t, 16> Md5::finish() {
    // A 1 bit, zeros up to 56 bytes mod 64, then the length in bits, little-endian.
    const std::uint64_t bits = length_ * 8;
    // There is room for this byte because add never leaves a full block behind.
    block_[buffered_++] = 0x80;
    // The length needs the last 8 bytes. With 55 bytes waiting, the marker makes 56 and one block
    // is enough; with 56 it makes 57, so this block is closed with zeros and the length goes into
    // another.
    if (buffered_ > 56) {
        std::memset(block_ + buffered_, 0, 64 - buffered_);
        process_block(state_, block_);
        buffered_ = 0;
    }
    std::memset(block_ + buffered_, 0, 56 - buffered_);
    for (std::size_t i = 0; i < 8; ++i) block_[56 + i] = std::uint8_t(bits >> (8 * i));
    process_block(state_, block_);
    std::array<std::uint8_t, 16> digest{};
    // Each state word is written lowest byte first, so 0x67452301 would come out as 01 23 45 67.
    for (std::size_t i = 0; i < 16; ++i) digest[i] = std::uint8_t(state_[i / 4] >> (8 * (i % 4)));
    return digest;
}

std::array<std::uint8_t, 16> md5_digest(std::string_view bytes) {
    Md5 md5;
    md5.add(bytes);
    return md5.finish();
}

}  // namespace valcor
