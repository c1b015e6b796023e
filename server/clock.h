/*
 * Gives milliseconds since the Unix epoch through one virtual call, read either from the system
 * clock or from a counter that moves only when told to.
 */
#pragma once
// Wall time in milliseconds, injected so tests can move time without sleeping.
#include <atomic>
#include <chrono>
#include <cstdint>

namespace valcor::server {

class Clock {
public:
    virtual ~Clock() = default;
    virtual int64_t now_ms() const = 0;
};

class SystemClock final : public Clock {
public:
    int64_t now_ms() const override {
        using namespace std::chrono;
        return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    }
};

class ManualClock final : public Clock {
public:
    explicit ManualClock(int64_t start_ms = 1'700'000'000'000) : now_(start_ms) {}
    int64_t now_ms() const override { return now_.load(); }
    void advance_ms(int64_t ms) { now_ += ms; }

private:
    // Atomic, so one thread can advance the time while others read it.
    std::atomic<int64_t> now_;
};

}  // namespace valcor::server
