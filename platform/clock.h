#pragma once
#include <chrono>

namespace valcor {

// Seconds since the clock started. The window runs on the wall clock; headless runs step a
// virtual clock frame by frame so timed behaviour is exact and instant.
class Clock {
public:
    virtual ~Clock() = default;
    virtual double now() const = 0;
};

class VirtualClock final : public Clock {
public:
    double now() const override { return now_; }
    void advance(double seconds) { now_ += seconds; }
    void set(double seconds) { now_ = seconds; }

private:
    double now_ = 0;
};

class RealClock final : public Clock {
public:
    double now() const override {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    }

private:
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace valcor
