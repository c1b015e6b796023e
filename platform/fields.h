#pragma once
// A controller's public game fields as one JSON object, for the headless driver's `fields`.
#include <string>
#include <vector>

namespace valcor {

class FieldWriter {
public:
    void add(const std::string& name, int value);
    void add(const std::string& name, float value);
    void add(const std::string& name, bool value);
    void add(const std::string& name, const std::string& value);
    void add(const std::string& name, const char* value) { add(name, std::string(value)); }
    void add(const std::string& name, const std::vector<int>& values);
    void add_raw(const std::string& name, const std::string& json);
    std::string json() const;
    // The JSON text of one field, or "" when absent.
    std::string value_of(const std::string& name) const;

private:
    std::vector<std::pair<std::string, std::string>> entries_;
};

std::string json_quote(const std::string& text);
// The shortest text that reads back as the same number.
std::string number_text(float value);

}  // namespace valcor
