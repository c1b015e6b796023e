/*
 * Opens its file for appending, so earlier lines stay, and flushes each line to limit loss in a
 * crash.
 */
#include "platform/log.h"

#include <iostream>

namespace valcor {

Log::Log(const std::string& file_path, bool quiet) : file_(file_path, std::ios::app), quiet_(quiet) {}

void Log::line(const std::string& text) {
    if (!quiet_) std::cerr << text << '\n';
    if (file_) file_ << text << '\n' << std::flush;
}

}  // namespace valcor
