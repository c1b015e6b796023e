#include "platform/web/web_system.h"

#include "platform/links.h"
#include "platform/web/page_bridge.h"

namespace valcor::web {

void WebSystem::open_url(const std::string& url) {
    // mailto: is how the share sheet writes an e-mail; anything else must be a link we agree to open.
    if (link_allowed(url) || url.rfind("mailto:", 0) == 0) valcor_js_open_url(url.c_str());
}

void WebSystem::quit() {
    quitting_ = true;
    valcor_js_quit();
}

bool WebSystem::set_clipboard(const std::string& text) { return valcor_js_set_clipboard(text.c_str()) != 0; }

}  // namespace valcor::web
