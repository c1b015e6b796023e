#pragma once
// A number drawn uniformly below a bound from a 64-bit engine, the same with every standard
// library (their uniform_int_distribution differ), so a seeded game deals alike in every build.
// The method is Lemire's multiply-and-shift, which is also what the native library does, so
// seeded games deal as they always have.
#include <cstdint>
#include <random>

namespace valcor {

// Uniform in [0, bound) for bound >= 1.
inline int uniform_pick(std::mt19937_64& engine, int bound) {
    const auto range = static_cast<std::uint64_t>(bound);
    unsigned __int128 product = static_cast<unsigned __int128>(engine()) * range;
    auto low = static_cast<std::uint64_t>(product);
    if (low < range) {
        // Rejects the few products that would make the low values more likely.
        const std::uint64_t threshold = (0 - range) % range;
        while (low < threshold) {
            product = static_cast<unsigned __int128>(engine()) * range;
            low = static_cast<std::uint64_t>(product);
        }
    }
    return static_cast<int>(product >> 64);
}

}  // namespace valcor
