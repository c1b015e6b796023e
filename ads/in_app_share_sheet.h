#pragma once
// The desktop share sheet, made of scene objects: copy the invitation to the clipboard, write it
// as an e-mail (mailto:), or show the folder that holds the picture so it can be attached by hand.
#include <memory>
#include <string>

#include "platform/log.h"
#include "platform/share_sheet.h"
#include "platform/system.h"

namespace valcor {

class Node;

class InAppShareSheet final : public ShareSheet {
public:
    InAppShareSheet(System& system, Log& log) : system_(system), log_(log) {}
    ~InAppShareSheet() override;

    void share(Scene& scene, const ShareContent& content, ShareHandler on_result) override;
    bool is_open() const override { return overlay_ != nullptr; }
    bool handle_back() override;

    // The sheet's buttons, also for tests.
    void copy_to_clipboard();
    void send_email();
    void show_folder();
    void cancel();

    // The invitation as one text: the text, then the link on its own line.
    static std::string message(const ShareContent& content);
    static std::string mailto(const ShareContent& content);
    static std::string folder_url(const std::string& file_path);

    struct Watch;  // ends the sheet's hold on a scene when that scene ends

private:
    void finish(ShareResult result, const std::string& target);
    void close();
    void forget_scene();

    System& system_;
    Log& log_;
    Scene* scene_ = nullptr;
    Node* overlay_ = nullptr;
    ShareContent content_;
    ShareHandler on_result_;
    unsigned opened_ = 0;  // which opening a scene watch belongs to
    std::shared_ptr<InAppShareSheet*> self_ = std::make_shared<InAppShareSheet*>(this);
};

}  // namespace valcor
