#pragma once
// The automation driver's commands, whatever runs the game: the headless runner steps its virtual
// clock when a command lets time pass, the page lets real time go by.
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/scene_manager.h"

namespace valcor {

class DriverCommands {
public:
    // Time moves in frames at this rate (`wait S` is S times this many frames).
    static constexpr double frames_per_second = 60;
    // Draws the current scene offscreen; empty when no renderer is available.
    using DrawHook = std::function<PicturePtr(Node& root, const Screen& screen)>;

    // `let_frames_pass` is called once by the commands that let time pass (`wait`, `back`), at the
    // end of the command, with the number of frames.
    DriverCommands(Platform& platform, SceneManager& scenes, std::function<void(int frames)> let_frames_pass,
                   DrawHook draw);

    // Runs one command. Output (fields, dump) goes to `out`; a failure returns false with `error`.
    bool run(const std::string& line, std::ostream& out, std::string& error);

private:
    Node* resolve(const std::string& path, std::string& error);
    Scene* scene(std::string& error);

    Platform& platform_;
    SceneManager& scenes_;
    std::function<void(int)> let_frames_pass_;
    DrawHook draw_;
};

// Splits a command line into words; "quoted text" is one word with C escapes resolved.
std::vector<std::string> split_command(const std::string& line, std::string& error);

}  // namespace valcor
