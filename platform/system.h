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
};

}  // namespace valcor
