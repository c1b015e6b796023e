#pragma once
#include <fstream>
#include <string>

namespace valcor {

// The diagnostic log: one line per call, to stderr (unless quiet) and to a file.
class Log {
public:
    Log() = default;
    explicit Log(const std::string& file_path, bool quiet = false);
    void line(const std::string& text);
    // Whether a line goes anywhere, so that one costly to build may be left unbuilt.
    bool writes() const { return !quiet_ || file_.is_open(); }
    void set_quiet(bool quiet) { quiet_ = quiet; }

private:
    std::ofstream file_;
    bool quiet_ = false;
};

}  // namespace valcor
