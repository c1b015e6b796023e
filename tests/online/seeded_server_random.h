#pragma once
// A seeded random source for the server that runs inside a test: the server draws its decks, game
// numbers and codes from OpenSSL's generator, which this replaces for the test process, so that every
// run of a test deals the same games. The server itself is unchanged and keeps the system's generator.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/rand.h>

#include <cstdint>
#include <mutex>
#include <random>

namespace valcor::online_test {

class SeededServerRandom {
public:
    // Installs the seeded generator until the object is destroyed.
    explicit SeededServerRandom(std::uint64_t seed) {
        std::lock_guard lock(mutex());
        engine().seed(seed);
        RAND_set_rand_method(&method());
    }
    ~SeededServerRandom() { RAND_set_rand_method(nullptr); }
    SeededServerRandom(const SeededServerRandom&) = delete;
    SeededServerRandom& operator=(const SeededServerRandom&) = delete;

private:
    static std::mutex& mutex() {
        static std::mutex value;
        return value;
    }
    static std::mt19937_64& engine() {
        static std::mt19937_64 value;
        return value;
    }
    static int bytes(unsigned char* out, int count) {
        std::lock_guard lock(mutex());
        for (int i = 0; i < count; ++i) out[i] = static_cast<unsigned char>(engine()() >> 56);
        return 1;
    }
    static int status() { return 1; }
    static RAND_METHOD& method() {
        static RAND_METHOD value{nullptr, &bytes, nullptr, nullptr, &bytes, &status};
        return value;
    }
};

}  // namespace valcor::online_test
