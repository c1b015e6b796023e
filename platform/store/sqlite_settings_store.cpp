/*
 * Keeps every setting in memory and copies changes to an SQLite table on demand. The constructor
 * opens the file and loads all rows into values_, which then answers the getters. A setter or
 * remove changes values_ at once and notes the key in pending_, and flush writes what is noted
 * there as one transaction. Without an open database the maps still work, and flush does nothing.
 */
#include "platform/store/sqlite_settings_store.h"

#include <sqlite3.h>

#include <optional>

namespace valcor {

namespace {
// Stored in the kind column of each row, so changing these numbers would misread existing files.
constexpr int kind_int = 0;
constexpr int kind_text = 1;

bool run(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }
}  // namespace

SqliteSettingsStore::SqliteSettingsStore(const std::string& path) {
    if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) {
        // The message belongs to the handle, so it is copied before the close. SQLite hands out a
        // handle even when opening fails, and it still has to be closed.
        error_ = std::string("cannot open settings store: ") + sqlite3_errmsg(db_);
        sqlite3_close(db_);
        db_ = nullptr;
        return;
    }
    // A lock held by another connection is waited for up to 2000 ms before a statement fails as
    // busy.
    sqlite3_busy_timeout(db_, 2000);
    // FULL: a committed flush survives a power cut, not only a crash of the app.
    run(db_, "PRAGMA journal_mode=WAL");
    run(db_, "PRAGMA synchronous=FULL");
    if (!run(db_, "CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY, kind INTEGER NOT NULL, "
                  "int_value INTEGER, text_value TEXT)")) {
        error_ = std::string("cannot create settings table: ") + sqlite3_errmsg(db_);
        return;
    }
    load();
}

SqliteSettingsStore::~SqliteSettingsStore() {
    // Unflushed writes are dropped, as after a crash: only flush makes them durable.
    if (db_) sqlite3_close(db_);
}

void SqliteSettingsStore::load() {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, "SELECT key, kind, int_value, text_value FROM settings", -1, &statement, nullptr) !=
        SQLITE_OK)
        return;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        const std::string key = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        if (sqlite3_column_int(statement, 1) == kind_int) {
            values_[key] = sqlite3_column_int(statement, 2);
        } else {
            // A NULL text column reads as an empty string; building a std::string from a null
            // pointer would be undefined.
            const unsigned char* text = sqlite3_column_text(statement, 3);
            values_[key] = std::string(text ? reinterpret_cast<const char*>(text) : "");
        }
    }
    sqlite3_finalize(statement);
}

// An absent key and a key holding text both give 0; has() tells an absent key from a stored 0.
int SqliteSettingsStore::get_int(const std::string& key) const {
    auto it = values_.find(key);
    if (it == values_.end()) return 0;
    const int* value = std::get_if<int>(&it->second);
    return value ? *value : 0;
}

std::string SqliteSettingsStore::get_text(const std::string& key) const {
    auto it = values_.find(key);
    if (it == values_.end()) return {};
    const std::string* value = std::get_if<std::string>(&it->second);
    return value ? *value : std::string();
}

void SqliteSettingsStore::set_int(const std::string& key, int value) {
    values_[key] = value;
    // One entry per key: three writes before a flush leave only the last to be stored.
    pending_[key] = Value(value);
}

void SqliteSettingsStore::set_text(const std::string& key, const std::string& value) {
    values_[key] = value;
    pending_[key] = Value(value);
}

bool SqliteSettingsStore::has(const std::string& key) const { return values_.count(key) > 0; }

void SqliteSettingsStore::remove(const std::string& key) {
    values_.erase(key);
    // The deletion has to be noted, or the row would come back at the next load.
    pending_[key] = std::nullopt;
}

void SqliteSettingsStore::flush() {
    if (!db_ || pending_.empty()) return;
    // Takes the write lock at the start, so a busy database shows here, before any row is touched;
    // pending_ stays whole for the next flush.
    if (!run(db_, "BEGIN IMMEDIATE")) {
        error_ = std::string("flush failed: ") + sqlite3_errmsg(db_);
        return;
    }
    // Null until prepared, since finalizing a null statement does nothing and both are finalized
    // on every path below.
    sqlite3_stmt* upsert = nullptr;
    sqlite3_stmt* erase = nullptr;
    bool ok = sqlite3_prepare_v2(db_,
                                 "INSERT INTO settings (key, kind, int_value, text_value) VALUES (?1, ?2, ?3, ?4) "
                                 "ON CONFLICT(key) DO UPDATE SET kind = ?2, int_value = ?3, text_value = ?4",
                                 -1, &upsert, nullptr) == SQLITE_OK &&
              sqlite3_prepare_v2(db_, "DELETE FROM settings WHERE key = ?1", -1, &erase, nullptr) == SQLITE_OK;
    for (const auto& [key, value] : pending_) {
        if (!ok) break;
        sqlite3_stmt* statement = value ? upsert : erase;
        // A statement that has been stepped must be reset before it takes new values. Reset keeps
        // the old bindings, which is why the unused value column is bound to NULL each time.
        sqlite3_reset(statement);
        sqlite3_bind_text(statement, 1, key.c_str(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
        if (value) {
            if (const int* number = std::get_if<int>(&*value)) {
                sqlite3_bind_int(statement, 2, kind_int);
                sqlite3_bind_int(statement, 3, *number);
                sqlite3_bind_null(statement, 4);
            } else {
                const std::string& text = std::get<std::string>(*value);
                sqlite3_bind_int(statement, 2, kind_text);
                sqlite3_bind_null(statement, 3);
                sqlite3_bind_text(statement, 4, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
            }
        }
        ok = sqlite3_step(statement) == SQLITE_DONE;
    }
    sqlite3_finalize(upsert);
    sqlite3_finalize(erase);
    // Pending changes are forgotten only once the commit succeeds; after a rollback the next flush
    // tries them all again.
    if (ok && run(db_, "COMMIT")) {
        pending_.clear();
    } else {
        error_ = std::string("flush failed: ") + sqlite3_errmsg(db_);
        run(db_, "ROLLBACK");
    }
}

}  // namespace valcor
