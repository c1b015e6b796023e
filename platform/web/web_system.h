#pragma once
// What the game asks of the browser: links in a new tab, the clipboard, and leaving the game,
// which shows a goodbye screen with a way back in rather than a dead page.
#include "platform/system.h"

namespace valcor::web {

class WebSystem final : public System {
public:
    void open_url(const std::string& url) override;
    void quit() override;
    bool quitting() const override { return quitting_; }
    bool set_clipboard(const std::string& text) override;

private:
    bool quitting_ = false;
};

}  // namespace valcor::web
