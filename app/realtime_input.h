#pragma once
// A realtime run answers the commands on standard input as they arrive and runs the app's frames on
// the wall clock in between, so a process that waits for its next command goes on polling the
// server, as a phone lying on the table does, while another process is driven.
#include <chrono>
#include <ostream>

#include "app/headless_driver.h"

namespace valcor {

// Wall seconds since the run began; the virtual clock's frames fall due at these times.
class WallPacer {
public:
    double elapsed() const;
    void sleep_until(double seconds) const;

private:
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

// Answers each line read from `fd` as run_interactive does ("ok" or "error: ..."), stepping every
// frame as it falls due while no command is waiting. Ends at the end of the input or when the app quits.
int run_realtime_interactive(HeadlessDriver& driver, const WallPacer& pacer, int fd, std::ostream& out);

}  // namespace valcor
