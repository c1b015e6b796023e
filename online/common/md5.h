#pragma once
// MD5 digest (RFC 1321) of a byte string, for the protocol's check value; no crypto library needed.
#include <array>
#include <cstdint>
#include <string_view>

namespace valcor {

std::array<std::uint8_t, 16> md5_digest(std::string_view bytes);

}  // namespace valcor
