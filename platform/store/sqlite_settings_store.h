#pragma once
#include <map>
#include <string>
#include <optional>
#include <variant>

#include "platform/settings_store.h"

struct sqlite3;

namespace valcor {

// The settings store in one SQLite file. Reads come from memory; writes wait in memory until
// flush, which commits them in one transaction, so a crash keeps either all of them or none.
class SqliteSettingsStore final : public SettingsStore {
public:
    // Opens (or creates) the store; on failure the store works in memory only and says why.
    explicit SqliteSettingsStore(const std::string& path);
    ~SqliteSettingsStore() override;
    SqliteSettingsStore(const SqliteSettingsStore&) = delete;
    SqliteSettingsStore& operator=(const SqliteSettingsStore&) = delete;

    int get_int(const std::string& key) const override;
    std::string get_text(const std::string& key) const override;
    void set_int(const std::string& key, int value) override;
    void set_text(const std::string& key, const std::string& value) override;
    bool has(const std::string& key) const override;
    void remove(const std::string& key) override;
    void flush() override;

    const std::string& error() const { return error_; }

private:
    using Value = std::variant<int, std::string>;
    void load();
    sqlite3* db_ = nullptr;
    std::map<std::string, Value> values_;
    // Keys changed since the last flush; nullopt marks a deletion.
    std::map<std::string, std::optional<Value>> pending_;
    std::string error_;
};

}  // namespace valcor
