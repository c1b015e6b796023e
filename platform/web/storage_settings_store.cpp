/*
 * Keeps typed settings in memory and turns them into one blob for the page's script to store. The
 * constructor reads and parses that blob once; afterwards the getters and setters touch only
 * memory, and dirty_ tells flush() whether there is anything to write. parse() reads back the
 * layout serialize() writes and refuses the whole blob at the first malformed record. A failed
 * read or write is reported through error_, not thrown.
 */
#include "platform/web/storage_settings_store.h"

#include <cstdlib>

#include "platform/web/page_bridge.h"

namespace valcor::web {

namespace {

constexpr std::string_view header = "valcor-settings 1\n";

void put_field(std::string& out, const std::string& bytes) {
    out += std::to_string(bytes.size());
    out += ':';
    out += bytes;
}

// Reads "LENGTH:BYTES" at `at`; false when the blob ends early or is not of that form.
bool take_field(const std::string& blob, std::size_t& at, std::string& field) {
    const std::size_t colon = blob.find(':', at);
    if (colon == std::string::npos || colon == at || colon - at > 10) return false;
    std::size_t length = 0;
    for (std::size_t i = at; i < colon; ++i) {
        if (blob[i] < '0' || blob[i] > '9') return false;
        length = length * 10 + static_cast<std::size_t>(blob[i] - '0');
    }
    // Compared with what is left after the colon, as adding the length to the position could wrap
    // around.
    if (length > blob.size() - colon - 1) return false;
    field = blob.substr(colon + 1, length);
    at = colon + 1 + length;
    return true;
}

}  // namespace

std::string StorageSettingsStore::serialize(const std::map<std::string, Value>& values) {
    std::string out(header);
    // The number 3 under "level" becomes "i5:level1:3"; the map's key order makes equal stores
    // give equal blobs.
    for (const auto& [key, value] : values) {
        const bool number = std::holds_alternative<int>(value);
        out += number ? 'i' : 't';
        put_field(out, key);
        put_field(out, number ? std::to_string(std::get<int>(value)) : std::get<std::string>(value));
    }
    return out;
}

std::optional<std::map<std::string, StorageSettingsStore::Value>> StorageSettingsStore::parse(const std::string& blob) {
    if (blob.compare(0, header.size(), header) != 0) return std::nullopt;
    std::map<std::string, Value> values;
    std::size_t at = header.size();
    while (at < blob.size()) {
        const char type = blob[at++];
        std::string key, value;
        if ((type != 'i' && type != 't') || !take_field(blob, at, key) || !take_field(blob, at, value)) return std::nullopt;
        if (type == 't') {
            values[key] = value;
            continue;
        }
        char* end = nullptr;
        const long number = std::strtol(value.c_str(), &end, 10);
        // strtol() leaves end on the closing NUL of an empty value, as it does after a good
        // number, so emptiness is tested separately.
        if (value.empty() || *end != '\0') return std::nullopt;
        values[key] = static_cast<int>(number);
    }
    return values;
}

StorageSettingsStore::StorageSettingsStore() {
    int length = 0;
    std::uint8_t* stored = valcor_js_storage_read(&length);
    if (!stored) return;
    const std::string blob(reinterpret_cast<const char*>(stored), static_cast<std::size_t>(length));
    // The script's copy is malloc'd and ours to free once the blob holds the bytes.
    std::free(stored);
    if (auto values = parse(blob)) {
        values_ = std::move(*values);
    } else {
        error_ = "settings: the stored settings cannot be read; starting with none";
    }
}

// A missing key and one holding text both give 0; nothing is converted, so the text "5" reads as 0
// too.
int StorageSettingsStore::get_int(const std::string& key) const {
    auto it = values_.find(key);
    return it != values_.end() && std::holds_alternative<int>(it->second) ? std::get<int>(it->second) : 0;
}

std::string StorageSettingsStore::get_text(const std::string& key) const {
    auto it = values_.find(key);
    return it != values_.end() && std::holds_alternative<std::string>(it->second) ? std::get<std::string>(it->second)
                                                                                   : std::string();
}

void StorageSettingsStore::set_int(const std::string& key, int value) {
    values_[key] = value;
    dirty_ = true;
}

void StorageSettingsStore::set_text(const std::string& key, const std::string& value) {
    values_[key] = value;
    dirty_ = true;
}

bool StorageSettingsStore::has(const std::string& key) const { return values_.count(key) > 0; }

void StorageSettingsStore::remove(const std::string& key) {
    // erase() stands on the left: after dirty_ it would be skipped whenever a change was already
    // waiting.
    dirty_ = values_.erase(key) > 0 || dirty_;
}

void StorageSettingsStore::flush() {
    if (!dirty_) return;
    const std::string blob = serialize(values_);
    if (!valcor_js_storage_write(reinterpret_cast<const std::uint8_t*>(blob.data()), static_cast<int>(blob.size()))) {
        // Kept in memory and tried again at the next flush; the stored blob is still the last good one.
        error_ = "settings: the browser refused to store the settings";
        return;
    }
    dirty_ = false;
    // Also drops the constructor's message, since a newly written blob has now replaced the
    // unreadable one.
    error_.clear();
}

}  // namespace valcor::web
