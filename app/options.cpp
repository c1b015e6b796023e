/*
 * Holds the help text and turns the command line into AppOptions. The parser walks the words once
 * from left to right, writing straight into the caller's options, and returns a message at the
 * first problem. Whatever was set before that point stays set, and a repeated option overwrites
 * its earlier value. What depends on several options together is checked after the walk.
 */
#include "app/options.h"

#include <cstdio>
#include <cstdlib>

namespace valcor {

std::string usage() {
    return "usage: valcor [--data-dir DIR] [--server URL] [--size WxH] [--renderer software|gpu|auto]\n"
           "       valcor --headless [--data-dir DIR] [--seed N] [--server URL] [--size WxH] [--realtime]\n"
           "              [--drop-requests P] --script FILE|-\n"
           "  --headless     run without a window on the virtual clock, driven by a script\n"
           "  --script FILE  the commands to run (one per line); '-' answers commands from standard input\n"
           "  --data-dir DIR where the settings store and the log live (default: the user's data folder)\n"
           "  --seed N       repeatable shuffles\n"
           "  --server URL   the game server's base address (also VALCOR_SERVER)\n"
           "  --size WxH     the screen size in pixels (default 450x800)\n"
           "  --renderer R   the window's renderer: software, gpu, or auto (the default: software where\n"
           "                 the machine has no GPU); also VALCOR_RENDERER\n"
           "  --realtime     the virtual clock follows the wall clock, also while '--script -' waits for\n"
           "                 its next command (two processes driven in turn can play each other)\n"
           "  --drop-requests P  lose this share (0..1) of the requests at random, as a bad network does:\n"
           "                 half of the losses never reach the server, half lose only the reply\n";
}

std::string parse_options(int argc, char** argv, AppOptions& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the next word as the option's value and moves i past it, so the loop doesn't read
        // it as an option. The word is taken even when it starts with a dash, which "--script -"
        // relies on. At the end of the line it returns false and leaves out unchanged.
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        std::string text;
        if (arg == "--headless") {
            options.headless = true;
        } else if (arg == "--realtime") {
            options.realtime = true;
        } else if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--script") {
            if (!value(options.script)) return "--script needs a file";
        } else if (arg == "--data-dir") {
            if (!value(options.data_dir)) return "--data-dir needs a folder";
        } else if (arg == "--server") {
            if (!value(options.server_url)) return "--server needs an address";
        } else if (arg == "--seed") {
            if (!value(text)) return "--seed needs a number";
            char* end = nullptr;
            options.seed = std::strtoull(text.c_str(), &end, 10);
            // end points at the first character not converted, so "12x" is refused at the x. Base
            // 10 also refuses "0x10", where conversion stops after the zero.
            if (!end || *end) return "--seed needs a number, found " + text;
        } else if (arg == "--drop-requests") {
            if (!value(text)) return "--drop-requests needs a share from 0 to 1";
            char* end = nullptr;
            options.drop_requests = std::strtod(text.c_str(), &end);
            // The range test is written as a negation so that "nan", which strtod accepts, is
            // refused too: both comparisons with it are false. Empty text needs its own test
            // because end would already point at the terminator.
            if (!end || *end || text.empty() || !(options.drop_requests >= 0 && options.drop_requests <= 1))
                return "--drop-requests needs a share from 0 to 1, found " + text;
        } else if (arg == "--renderer") {
            if (!value(options.renderer) || !(options.renderer == "software" || options.renderer == "gpu" ||
                                              options.renderer == "auto"))
                return "--renderer needs software, gpu or auto";
        } else if (arg == "--size") {
            // Both numbers must be read: "1080x1920" gives 1080 and 1920, while "1080" fills only
            // the width and is refused. "0x800" reads as width 0 and fails the minimum of 1.
            if (!value(text) || std::sscanf(text.c_str(), "%dx%d", &options.width, &options.height) != 2 ||
                options.width < 1 || options.height < 1)
                return "--size needs WxH, for example 1080x1920";
        } else {
            return "unknown option " + arg;
        }
    }
    // Checked after the loop so that --script may come before or after --headless.
    if (options.headless && options.script.empty()) return "--headless needs --script FILE (or -)";
    return "";
}

}  // namespace valcor
