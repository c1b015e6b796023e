/*
 * Shares through the browser when it can share files, and otherwise through the in-app sheet. The
 * pending answer lives in a shared optional: share creates it, the page fills it through answered,
 * and a task on the scene waits for it and calls the game back. A refusal makes that task open the
 * in-app sheet with the same content.
 */
#include "platform/web/web_share_sheet.h"

#include <fstream>
#include <sstream>

#include "platform/scene.h"
#include "platform/web/page_bridge.h"

namespace valcor::web {

namespace {

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    if (in) content << in.rdbuf();
    return content.str();
}

std::string file_name(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Hands the answer to the game on a frame of the scene, so it is dropped if the scene ends first.
Task deliver(std::shared_ptr<std::optional<int>> answer, InAppShareSheet& fallback, Scene& scene, ShareContent content,
             ShareHandler on_result) {
    const std::optional<int>* watched = answer.get();
    co_await until([watched] { return watched->has_value(); });
    switch (**answer) {
        case WebShareSheet::Shared: on_result(ShareResult::Shared, ""); break;
        case WebShareSheet::NotShared: on_result(ShareResult::NotShared, ""); break;
        default: fallback.share(scene, content, std::move(on_result)); break;
    }
}

}  // namespace

void WebShareSheet::share(Scene& scene, const ShareContent& content, ShareHandler on_result) {
    const std::string file = content.file_path.empty() ? std::string() : read_file(content.file_path);
    // A second share while the phone's sheet is still up also goes to the in-app sheet, because
    // there is room for one pending answer.
    if (answer_ || !valcor_js_can_share_files()) return fallback_.share(scene, content, std::move(on_result));
    answer_ = std::make_shared<std::optional<int>>();
    valcor_js_share(content.subject.c_str(), content.text.c_str(), content.link.c_str(), file.data(),
                    static_cast<int>(file.size()), file_name(content.file_path).c_str());
    scene.scheduler().start(deliver(answer_, fallback_, scene, content, std::move(on_result)));
}

void WebShareSheet::answered(int outcome) {
    if (!answer_) return;
    if (outcome == Refused) log_.line("share: the browser's share sheet refused; showing our own");
    *answer_ = outcome;
    // Only this reference is dropped. The waiting task holds its own, so it still finds the
    // outcome just stored.
    answer_.reset();
}

}  // namespace valcor::web
