#pragma once
// The phone's share sheet through the Web Share API, with the screenshot file where the browser
// can share files; elsewhere (or when it refuses) the in-app sheet of scene objects.
#include <memory>
#include <optional>

#include "ads/in_app_share_sheet.h"

namespace valcor::web {

class WebShareSheet final : public ShareSheet {
public:
    WebShareSheet(System& system, Log& log) : fallback_(system, log), log_(log) {}

    void share(Scene& scene, const ShareContent& content, ShareHandler on_result) override;
    bool is_open() const override { return answer_ != nullptr || fallback_.is_open(); }
    bool handle_back() override { return fallback_.handle_back(); }

    // The page's answer: 0 shared, 1 not shared (the user closed the sheet), 2 the browser refused.
    void answered(int outcome);

    enum Outcome { Shared = 0, NotShared = 1, Refused = 2 };

private:
    InAppShareSheet fallback_;
    Log& log_;
    std::shared_ptr<std::optional<int>> answer_;  // set while the phone's sheet is up
};

}  // namespace valcor::web
