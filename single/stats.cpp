#include "single/stats.h"

#include <cctype>

namespace valcor {

std::string add_to_count(const std::string& stats, const std::string& opponent, const std::string& suffix) {
    std::string p = opponent;
    for (char& c : p) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::string open = "<" + p + suffix + ">", close = "</" + p + suffix + ">";
    const auto a = stats.find(open);
    const auto b = stats.find(close);
    if (a == std::string::npos || b == std::string::npos) return stats + open + "1" + close + "\n";
    const auto start = a + open.size();
    // A closing tag before the opening one leaves no count to read: a fresh element is added.
    if (b < start) return stats + open + "1" + close + "\n";
    const std::string digits = stats.substr(start, b - start);
    long long count = 0;
    bool numeric = !digits.empty() && digits.size() < 10;
    for (char c : digits) {
        if (c < '0' || c > '9') numeric = false;
    }
    if (numeric) count = std::stoll(digits);
    // A count that does not read as a number starts again from zero.
    return stats.substr(0, start) + std::to_string(count + 1) + stats.substr(b);
}

}  // namespace valcor
