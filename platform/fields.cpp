#include "platform/fields.h"

#include <charconv>
#include <cstdio>

namespace valcor {

std::string json_quote(const std::string& text) {
    std::string out = "\"";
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

void FieldWriter::add(const std::string& name, float value) {
    char buffer[32];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    (void)ec;
    entries_.emplace_back(name, std::string(buffer, end));
}

void FieldWriter::add(const std::string& name, bool value) { entries_.emplace_back(name, value ? "true" : "false"); }

void FieldWriter::add(const std::string& name, const std::string& value) { entries_.emplace_back(name, json_quote(value)); }

void FieldWriter::add(const std::string& name, const std::vector<int>& values) {
    std::string list = "[";
    for (std::size_t i = 0; i < values.size(); ++i) list += (i ? "," : "") + std::to_string(values[i]);
    entries_.emplace_back(name, list + "]");
}

void FieldWriter::add_raw(const std::string& name, const std::string& json) { entries_.emplace_back(name, json); }

std::string FieldWriter::json() const {
    std::string out = "{";
    for (std::size_t i = 0; i < entries_.size(); ++i)
        out += (i ? "," : "") + json_quote(entries_[i].first) + ":" + entries_[i].second;
    return out + "}";
}

std::string FieldWriter::value_of(const std::string& name) const {
    for (const auto& [key, value] : entries_)
        if (key == name) return value;
    return {};
}

}  // namespace valcor
