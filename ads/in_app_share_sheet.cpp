/*
 * Builds a share sheet from scene nodes and reports how it was left. share() stores the content
 * and the handler, draws the panel and binds its buttons; each button action does its work and
 * ends in finish(), which closes the sheet and then calls the handler. A watch task in the scene
 * covers the other ending: when the scene goes away first, the sheet forgets its nodes and drops
 * the handler uncalled. The shared self_ cell lets button handlers and watches notice that the
 * sheet is gone, and the opening counter tells one showing from the next.
 */
#include "ads/in_app_share_sheet.h"

#include "platform/links.h"
#include "platform/scene.h"
#include "platform/widgets.h"

namespace valcor {

// Lives in a task of the scene the sheet is open over; the scene's end destroys it.
struct InAppShareSheet::Watch {
    std::weak_ptr<InAppShareSheet*> sheet;
    unsigned opened;
    Watch(std::weak_ptr<InAppShareSheet*> of, unsigned opening) : sheet(std::move(of)), opened(opening) {}
    // Moved into the task's frame: only the frame's copy may act.
    Watch(Watch&& other) noexcept : sheet(std::move(other.sheet)), opened(other.opened) {}
    // With two live copies, the first one destroyed would make the sheet forget a scene that is
    // still there.
    Watch(const Watch&) = delete;
    // Runs when the task's frame is destroyed. If the sheet was opened in one scene as number 1
    // and since then in another as number 2, the first watch finds 1 != 2 and leaves the new sheet
    // alone. A moved-from watch has an empty pointer and does nothing.
    ~Watch() {
        if (auto alive = sheet.lock(); alive && (*alive)->opened_ == opened) (*alive)->forget_scene();
    }
};

namespace {

// The watch is held in the task's frame until the sheet closes or the scene ends.
Task watch_scene(InAppShareSheet::Watch, std::function<bool()> closed) { co_await until(std::move(closed)); }

// Lower depths lie in front, so this stays behind the interstitial's overlay at -10000.
constexpr float sheet_depth = -9000;

}  // namespace

// Expires the weak pointers before the other members are destroyed.
InAppShareSheet::~InAppShareSheet() { self_.reset(); }

std::string InAppShareSheet::message(const ShareContent& content) {
    return content.link.empty() ? content.text : content.text + "\n" + content.link;
}

std::string InAppShareSheet::mailto(const ShareContent& content) {
    // Mail bodies in a mailto: address separate lines with CR LF, unlike the clipboard text in
    // message().
    const std::string body = content.link.empty() ? content.text : content.text + "\r\n" + content.link;
    return "mailto:?subject=" + percent_encode(content.subject) + "&body=" + percent_encode(body);
}

std::string InAppShareSheet::folder_url(const std::string& file_path) {
    const std::size_t slash = file_path.rfind('/');
    // "/tmp/a.png" gives "/tmp"; "/a.png" and a bare "a.png" both give "/".
    return file_url(slash == std::string::npos || slash == 0 ? "/" : file_path.substr(0, slash));
}

void InAppShareSheet::share(Scene& scene, const ShareContent& content, ShareHandler on_result) {
    // The earlier sheet must be cancelled before the members are overwritten, so that its own
    // handler still hears NotShared.
    if (is_open()) cancel();
    scene_ = &scene;
    content_ = content;
    on_result_ = std::move(on_result);
    ++opened_;

    Node& overlay = make_panel(scene.root(), "ShareSheet", {}, {6000, 6000}, Color{0, 0, 0, 150}, 0);
    overlay.blocks_taps = true;
    const Vec3 at = overlay.local_position();
    overlay.set_local_position(Vec3{at.x, at.y, sheet_depth});
    overlay_ = &overlay;

    const Vec2 canvas = scene.platform().screen.canvas_size();
    const bool with_file = !content.file_path.empty();
    const float height = with_file ? 520 : 380;
    // Puts the panel's lower edge 10 above the canvas bottom: canvas height 800 and panel height
    // 380 give a centre of -200 and an edge at -390.
    Node& panel = make_panel(overlay, "SharePanel", {0, -canvas.y / 2 + height / 2 + 10}, {430, height},
                             theme::panel_solid);
    // y is a cursor moving down from the panel's top. With a file it runs 224, 180, 30, then -36,
    // -100, -164 and -228 for the buttons; the last one ends at -255, just inside the edge at
    // -260. A new row needs a larger height.
    float y = height / 2 - 36;
    Node& title = make_label(panel, "ShareTitle", content.subject.empty() ? "Share" : content.subject, {0, y},
                             {400, 40}, 26, theme::gold);
    title.text->bold = true;
    y -= 44;
    make_label(panel, "ShareText", content.text, {0, y}, {400, 32}, 20, theme::text);
    if (with_file) {
        if (PicturePtr shot = Picture::file(content.file_path)) {
            // The thumbnail takes the canvas's proportions: 480 x 800 gives a width of 78. If the
            // file gives no picture, its space is still left free.
            const float h = 130, w = h * canvas.x / canvas.y;
            make_image(panel, "SharePicture", std::move(shot), {0, y - 30 - h / 2}, {w, h});
        }
        y -= 150;
    }
    const Vec2 button{380, 54};
    make_button(panel, "ShareCopy", "Copy invitation", "Share_Copy", "", {0, y -= 66}, button);
    make_button(panel, "ShareEmail", "E-mail", "Share_Email", "", {0, y -= 64}, button);
    if (with_file) make_button(panel, "ShareFolder", "Show the picture's folder", "Share_Folder", "", {0, y -= 64}, button);
    make_button(panel, "ShareCancel", "Cancel", "Share_Cancel", "", {0, y -= 64}, button, theme::danger);

    // The handlers may outlive the sheet; they then do nothing.
    std::weak_ptr<InAppShareSheet*> self = self_;
    auto on = [self](void (InAppShareSheet::*action)()) {
        return [self, action](const std::string&) {
            if (auto alive = self.lock()) ((*alive)->*action)();
        };
    };
    scene.bind("Share_Copy", on(&InAppShareSheet::copy_to_clipboard));
    scene.bind("Share_Email", on(&InAppShareSheet::send_email));
    scene.bind("Share_Folder", on(&InAppShareSheet::show_folder));
    scene.bind("Share_Cancel", on(&InAppShareSheet::cancel));

    const unsigned opened = opened_;
    // The expiry test must come first: once the sheet is gone, `this` dangles, and the short
    // circuit keeps the other two tests from reading it.
    scene.scheduler().start(watch_scene(Watch{self_, opened}, [this, opened, self] {
        return self.expired() || opened_ != opened || !is_open();
    }));
}

bool InAppShareSheet::handle_back() {
    if (!is_open()) return false;
    cancel();
    return true;
}

void InAppShareSheet::copy_to_clipboard() {
    if (!is_open()) return;
    const bool copied = system_.set_clipboard(message(content_));
    finish(copied ? ShareResult::Shared : ShareResult::NotShared, "Clipboard");
}

void InAppShareSheet::send_email() {
    if (!is_open()) return;
    system_.open_url(mailto(content_));
    // Whether the mail is sent is the mail program's business.
    finish(ShareResult::Unknown, "E-mail");
}

void InAppShareSheet::show_folder() {
    if (!is_open() || content_.file_path.empty()) return;
    system_.open_url(folder_url(content_.file_path));
    finish(ShareResult::Unknown, "Files");
}

void InAppShareSheet::cancel() {
    if (!is_open()) return;
    finish(ShareResult::NotShared, "");
}

// The handler is taken out and the sheet closed before the call, so a handler may open the sheet
// again without its new state being wiped afterwards. The member is cleared by hand because a
// moved-from std::function has no specified content.
void InAppShareSheet::finish(ShareResult result, const std::string& target) {
    ShareHandler handler = std::move(on_result_);
    on_result_ = nullptr;
    close();
    if (handler) handler(result, target);
}

// Hidden, not freed: the button being handled is one of its objects.
void InAppShareSheet::close() {
    if (overlay_) {
        overlay_->visible = false;
        overlay_->name = "ShareSheetClosed";
        // The picture sits two levels down, among the panel's children, hence the nested loop.
        for (const auto& child : overlay_->children())
            for (const auto& part : child->children()) part->picture.reset();
    }
    overlay_ = nullptr;
    scene_ = nullptr;
}

// Leaves the nodes untouched, as they are going away with their scene.
void InAppShareSheet::forget_scene() {
    overlay_ = nullptr;
    scene_ = nullptr;
    on_result_ = nullptr;
}

}  // namespace valcor
