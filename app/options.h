#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace valcor {

struct AppOptions {
    bool headless = false;
    bool realtime = false;
    std::string script;  // "-" reads commands from standard input, answering each
    std::string data_dir;
    std::string server_url;
    std::optional<std::uint64_t> seed;
    int width = 450, height = 800;
    std::string renderer;  // the window's: software, gpu or auto; empty: auto
    double drop_requests = 0;  // the share of requests lost on the way (headless runs)
    bool help = false;
};

// Parses the command line; returns an error message, or "" when it is well formed.
std::string parse_options(int argc, char** argv, AppOptions& options);
std::string usage();

}  // namespace valcor
