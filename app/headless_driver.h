#pragma once
// Runs the game without a window on the virtual clock, driven by a script of commands.
#include <functional>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "app/driver_commands.h"
#include "platform/scene_manager.h"

namespace valcor {

struct DriverHooks {
    // Draws the current scene offscreen; nullptr when no renderer is available.
    DriverCommands::DrawHook draw;
    // Called before each frame with the frame's virtual time (realtime runs sleep here).
    std::function<void(double)> before_frame;
    // On the virtual clock a request takes no virtual time: before each frame the driver lets
    // the requests in flight finish (up to this much wall time each frame). Zero in realtime runs.
    double settle_requests_seconds = 30;
};

class HeadlessDriver {
public:
    HeadlessDriver(Platform& platform, SceneManager& scenes, VirtualClock& clock, DriverHooks hooks);

    // Runs one command. Output (fields, dump) goes to `out`; a failure returns false with `error`.
    bool run(const std::string& line, std::ostream& out, std::string& error);
    // Runs a whole script; stops at the first failure with "script:LINE: message" on `err`.
    int run_script(std::istream& in, std::ostream& out, std::ostream& err, const std::string& script_name);
    // One command per input line, each answered by its output and a line "ok" or "error: ...".
    int run_interactive(std::istream& in, std::ostream& out);

    // Advances the virtual clock by whole frames at 60 per second.
    void step_frames(int count);
    // The virtual time of the frame that step_frames runs next.
    double next_frame_time() const;
    bool quitting() const;

private:
    void settle_requests();

    Platform& platform_;
    SceneManager& scenes_;
    VirtualClock& clock_;
    DriverHooks hooks_;
    DriverCommands commands_;
    long long frame_ = 0;
};

}  // namespace valcor
