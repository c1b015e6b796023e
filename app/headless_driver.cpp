/*
 * Turns command lines into frames of the game. A line goes to the command runner, which calls back
 * into step_frames() when the command lets time pass; each frame then moves the clock, polls the
 * network and runs the scenes. The frame counter is the one source of time here. The script and
 * interactive loops share run() and differ in what a failed command does.
 */
#include "app/headless_driver.h"

#include <chrono>
#include <thread>

namespace valcor {

// hooks_ is declared before commands_, so it already holds the draw hook when that is copied from
// it. The frame callback keeps this driver's address.
HeadlessDriver::HeadlessDriver(Platform& platform, SceneManager& scenes, VirtualClock& clock, DriverHooks hooks)
    : platform_(platform), scenes_(scenes), clock_(clock), hooks_(std::move(hooks)),
      commands_(platform, scenes, [this](int frames) { step_frames(frames); }, hooks_.draw) {}

bool HeadlessDriver::run(const std::string& line, std::ostream& out, std::string& error) {
    return commands_.run(line, out, error);
}

void HeadlessDriver::step_frames(int count) {
    // Quitting is tested before each frame, so a long wait ends early.
    for (int i = 0; i < count && !platform_.system.quitting(); ++i) {
        // Counting first puts the first frame at 1/60 s and frame 90 at 1.5 s.
        ++frame_;
        // Frame times from the frame count, so waits land on exact frames however long the run.
        const double time = static_cast<double>(frame_) / DriverCommands::frames_per_second;
        if (hooks_.before_frame) hooks_.before_frame(time);
        // Waiting comes before the clock moves, so it still shows the previous frame's time
        // meanwhile.
        settle_requests();
        clock_.set(time);
        platform_.http.poll();
        scenes_.frame();
        scenes_.end_frame();
    }
}

double HeadlessDriver::next_frame_time() const { return static_cast<double>(frame_ + 1) / DriverCommands::frames_per_second; }

bool HeadlessDriver::quitting() const { return platform_.system.quitting(); }

void HeadlessDriver::settle_requests() {
    if (hooks_.settle_requests_seconds <= 0) return;
    const auto limit = std::chrono::steady_clock::now() +
                       std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                           std::chrono::duration<double>(hooks_.settle_requests_seconds));
    platform_.http.poll();
    // Past the limit the frame goes ahead with requests still in flight.
    while (platform_.http.busy() && std::chrono::steady_clock::now() < limit) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        platform_.http.poll();
    }
}

int HeadlessDriver::run_script(std::istream& in, std::ostream& out, std::ostream& err, const std::string& script_name) {
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        std::string error;
        if (!run(line, out, error)) {
            err << script_name << ":" << number << ": " << error << "\n    in: " << line << '\n';
            return 1;
        }
        // Quitting leaves the remaining lines unread and counts as success.
        if (platform_.system.quitting()) break;
    }
    return 0;
}

int HeadlessDriver::run_interactive(std::istream& in, std::ostream& out) {
    std::string line;
    while (std::getline(in, line)) {
        std::string error;
        if (run(line, out, error)) {
            // endl flushes, so a program reading through a pipe gets the answer before it sends
            // its next command.
            out << "ok" << std::endl;
        } else {
            out << "error: " << error << std::endl;
        }
        if (platform_.system.quitting()) break;
    }
    return 0;
}

}  // namespace valcor
