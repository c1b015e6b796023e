/*
 * Builds a JSON object from named values. Each value becomes JSON text as it is added, so writing
 * the object only quotes the names and joins the entries in the order they were added.
 */
#include "platform/fields.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace valcor {

std::string json_quote(const std::string& text) {
    std::string out = "\"";
    // Unsigned, so that bytes from 0x80 up are not taken for control characters; UTF-8 text passes
    // through unchanged.
    for (unsigned char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            default:
                if (c < 0x20) {
                    char buffer[8];
                    std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
                    out += buffer;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

void FieldWriter::add(const std::string& name, int value) { entries_.emplace_back(name, std::to_string(value)); }

std::string number_text(float value) {
#if defined(_LIBCPP_VERSION)
    // This libc++ writes no floating-point numbers with to_chars: the fewest digits that read back,
    // in fixed notation as far as the whole part goes.
    const float size = std::fabs(value);
    // Starting at the number of whole digits avoids exponents: 100 has three, giving "100", where
    // one digit would give "1e+02", which also reads back equal.
    const int whole_digits = size >= 1 && size < 1e9f ? static_cast<int>(std::floor(std::log10(size))) + 1 : 1;
    char buffer[32];
    for (int precision = whole_digits; precision < 9; ++precision) {
        std::snprintf(buffer, sizeof buffer, "%.*g", precision, static_cast<double>(value));
        if (std::strtof(buffer, nullptr) == value) return buffer;
    }
    // Nine significant digits are enough to bring any finite float back exactly.
    std::snprintf(buffer, sizeof buffer, "%.9g", static_cast<double>(value));
    return buffer;
#else
    char buffer[32];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    (void)ec;
    return std::string(buffer, end);
#endif
}

void FieldWriter::add(const std::string& name, float value) { entries_.emplace_back(name, number_text(value)); }

void FieldWriter::add(const std::string& name, bool value) { entries_.emplace_back(name, value ? "true" : "false"); }

void FieldWriter::add(const std::string& name, const std::string& value) { entries_.emplace_back(name, json_quote(value)); }

void FieldWriter::add(const std::string& name, const std::vector<int>& values) {
    std::string list = "[";
    for (std::size_t i = 0; i < values.size(); ++i) list += (i ? "," : "") + std::to_string(values[i]);
    entries_.emplace_back(name, list + "]");
}

// The text goes into the object unquoted and unchecked, so it must already be valid JSON.
void FieldWriter::add_raw(const std::string& name, const std::string& json) { entries_.emplace_back(name, json); }

std::string FieldWriter::json() const {
    std::string out = "{";
    for (std::size_t i = 0; i < entries_.size(); ++i)
        out += (i ? "," : "") + json_quote(entries_[i].first) + ":" + entries_[i].second;
    return out + "}";
}

// Returns the stored JSON text, so a string comes with its quotes and escapes. The first entry
// wins when a name was added twice, and an unknown name gives empty text.
std::string FieldWriter::value_of(const std::string& name) const {
    for (const auto& [key, value] : entries_)
        if (key == name) return value;
    return {};
}

}  // namespace valcor
