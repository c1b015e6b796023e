#include "app/realtime_input.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <string>
#include <thread>

namespace valcor {

namespace {

void answer(HeadlessDriver& driver, std::string line, std::ostream& out) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string error;
    if (driver.run(line, out, error))
        out << "ok" << std::endl;
    else
        out << "error: " << error << std::endl;
}

}  // namespace

double WallPacer::elapsed() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

void WallPacer::sleep_until(double seconds) const {
    std::this_thread::sleep_until(start_ + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                               std::chrono::duration<double>(seconds)));
}

int run_realtime_interactive(HeadlessDriver& driver, const WallPacer& pacer, int fd, std::ostream& out) {
    std::string pending;
    bool input_open = true;
    while (!driver.quitting()) {
        // Commands already read run before any further frame, in the frame they arrived in.
        for (std::size_t end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
            const std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            answer(driver, line, out);
            if (driver.quitting()) return 0;
        }
        if (!input_open) break;
        const double due = driver.next_frame_time();
        const double ahead = due - pacer.elapsed();
        pollfd input{fd, POLLIN, 0};
        const int ready = ::poll(&input, 1, ahead > 0 ? static_cast<int>(std::ceil(ahead * 1000)) : 0);
        if (ready > 0) {
            char buffer[4096];
            const ssize_t count = ::read(fd, buffer, sizeof buffer);
            if (count > 0)
                pending.append(buffer, static_cast<std::size_t>(count));
            else if (count == 0 || (errno != EINTR && errno != EAGAIN))
                input_open = false;
            continue;
        }
        if (ready < 0 && errno != EINTR) input_open = false;
        // A frame that falls due while nothing is read runs now; one still ahead waits for the next round.
        if (pacer.elapsed() >= due) driver.step_frames(1);
    }
    // A last line without its line feed is a command too.
    if (!pending.empty() && !driver.quitting()) answer(driver, pending, out);
    return 0;
}

}  // namespace valcor
