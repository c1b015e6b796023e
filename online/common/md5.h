#pragma once
// MD5 digest (RFC 1321) of a byte string, for the protocol's check value; no crypto library needed.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace valcor {

// A digest of several pieces, as if they were one text, without joining them first.
class Md5 {
public:
    void add(std::string_view bytes);
    std::array<std::uint8_t, 16> finish();

private:
    std::array<std::uint32_t, 4> state_ = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
    std::uint8_t block_[64] = {};
    std::size_t buffered_ = 0;  // bytes in block_
    std::uint64_t length_ = 0;  // bytes added in all
};

std::array<std::uint8_t, 16> md5_digest(std::string_view bytes);

}  // namespace valcor
