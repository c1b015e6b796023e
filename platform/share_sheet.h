#pragma once
// The share sheet: offers a file, a subject, a text and a link to the targets the device has, and
// reports what became of it. A backend may be missing (the Platform's `share` slot is then null).
#include <functional>
#include <string>

namespace valcor {

class Scene;

struct ShareContent {
    std::string file_path;  // may be empty: text and link only
    std::string subject;
    std::string text;
    std::string link;
};

enum class ShareResult { Unknown, Shared, NotShared };
inline const char* share_result_name(ShareResult result) {
    switch (result) {
        case ShareResult::Shared: return "Shared";
        case ShareResult::NotShared: return "NotShared";
        case ShareResult::Unknown: break;
    }
    return "Unknown";
}

// The result and the target the user chose ("" when none was).
using ShareHandler = std::function<void(ShareResult result, const std::string& target)>;

class ShareSheet {
public:
    virtual ~ShareSheet() = default;
    // Opens the sheet over `scene`. The handler is called once, on a later tap or back key; it is
    // dropped without a call if the scene ends first. A sheet already open is cancelled first.
    virtual void share(Scene& scene, const ShareContent& content, ShareHandler on_result) = 0;
    virtual bool is_open() const = 0;
    // The device's back key while the sheet is open cancels it; returns whether it took the key.
    virtual bool handle_back() = 0;
};

}  // namespace valcor
