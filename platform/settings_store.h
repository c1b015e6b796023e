#pragma once
#include <string>

namespace valcor {

// The persistent key-value store. Missing keys read as 0 and the empty text; a key holds one
// type at a time (reading it as the other type gives the missing value). Writes become durable
// at flush, all together or not at all.
class SettingsStore {
public:
    virtual ~SettingsStore() = default;
    virtual int get_int(const std::string& key) const = 0;
    virtual std::string get_text(const std::string& key) const = 0;
    virtual void set_int(const std::string& key, int value) = 0;
    virtual void set_text(const std::string& key, const std::string& value) = 0;
    virtual bool has(const std::string& key) const = 0;
    virtual void remove(const std::string& key) = 0;
    virtual void flush() = 0;
};

}  // namespace valcor
