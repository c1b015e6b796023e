#pragma once
// The settings store in the browser's persistent storage. Reads come from memory; a flush writes
// the whole store as one blob in one step, so a closed tab keeps either the old store or the new.
#include <map>
#include <optional>
#include <string>
#include <variant>

#include "platform/settings_store.h"

namespace valcor::web {

class StorageSettingsStore final : public SettingsStore {
public:
    // Reads the stored blob; one that cannot be read leaves an empty store and says why.
    StorageSettingsStore();

    int get_int(const std::string& key) const override;
    std::string get_text(const std::string& key) const override;
    void set_int(const std::string& key, int value) override;
    void set_text(const std::string& key, const std::string& value) override;
    bool has(const std::string& key) const override;
    void remove(const std::string& key) override;
    void flush() override;

    const std::string& error() const { return error_; }

    using Value = std::variant<int, std::string>;
    // The blob: a header line, then per key its type ('i' or 't'), then the key and the value,
    // each as a decimal length, ':' and the bytes.
    static std::string serialize(const std::map<std::string, Value>& values);
    static std::optional<std::map<std::string, Value>> parse(const std::string& blob);

private:
    std::map<std::string, Value> values_;
    bool dirty_ = false;
    std::string error_;
};

}  // namespace valcor::web
