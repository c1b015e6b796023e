#pragma once
#include <string>

namespace valcor {

// What the app asks of the operating system.
class System {
public:
    virtual ~System() = default;
    virtual void open_url(const std::string& url) = 0;
    virtual void quit() = 0;
    virtual bool quitting() const = 0;
    // Puts text on the system clipboard; false where there is none.
    virtual bool set_clipboard(const std::string& text) {
        (void)text;
        return false;
    }
};

}  // namespace valcor
