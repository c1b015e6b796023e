/*
 * Fetches a house advertisement over HTTP and shows its picture as a full-screen overlay in a
 * scene. Loading runs as a task on the scene's scheduler: it asks for the offer, checks the link
 * and the picture path, downloads the picture and checks that it decodes. A run that reaches its
 * end calls the callback once, with either a ready handle or a null one and a reason. The handle
 * builds its overlay when shown and can be shown a single time. The overlay's nodes belong to the
 * scene, so closing hides them and lets go of the picture.
 */
#include "ads/house_ads.h"

#include <algorithm>
#include <memory>

#include "platform/links.h"
#include "platform/scene.h"
#include "platform/widgets.h"

namespace valcor {

namespace {

// Returns the text between the first opening tag and the next closing tag: "<link>abc</link>"
// gives from = 6, end = 9 and so "abc". A missing tag and an empty element both give "", which the
// caller's checks then treat alike.
std::string tagged(const std::string& text, const std::string& tag) {
    const std::string open = "<" + tag + ">", close = "</" + tag + ">";
    const std::size_t start = text.find(open);
    if (start == std::string::npos) return {};
    const std::size_t from = start + open.size();
    const std::size_t end = text.find(close, from);
    return end == std::string::npos ? std::string() : text.substr(from, end - from);
}

// rfind with position 0 compares at the start only, so the body is not scanned. This looks at the
// signature alone; whether the picture decodes is settled later by natural_size.
bool png_or_jpeg(const std::string& bytes) {
    return bytes.rfind("\x89PNG\r\n\x1a\n", 0) == 0 || bytes.rfind("\xff\xd8\xff", 0) == 0;
}

// The picture comes from our own server only, whatever the reply names.
bool own_picture_path(const std::string& path) {
    // Refusing ".." keeps the path inside the folder, and a '#' would cut the rest off as a
    // fragment. A '?' is allowed, because picture paths carry a query. An empty path fails the
    // prefix test.
    return path.rfind("/Valcor/ads/", 0) == 0 && path.find("..") == std::string::npos &&
           std::none_of(path.begin(), path.end(), [](unsigned char c) { return c <= 0x20 || c == 0x7f || c == '#'; });
}

// Closed overlays stay in the scene's tree, so every node below has to drop its own reference for
// the picture's memory to be released.
void release_pictures(Node& node) {
    node.picture.reset();
    for (const auto& child : node.children()) release_pictures(*child);
}

// Above everything the scene adds later, whatever its sibling order.
constexpr float overlay_depth = -10000;

class HouseInterstitial final : public Interstitial, public std::enable_shared_from_this<HouseInterstitial> {
public:
    // The scene, system and log are held by reference and must outlive the handle. The size must
    // be positive, since show() divides by it.
    HouseInterstitial(Scene& scene, System& system, Log& log, PicturePtr picture, std::pair<int, int> size,
                      std::string link)
        : scene_(scene), system_(system), log_(log), picture_(std::move(picture)), size_(size),
          link_(std::move(link)) {}
    // Harmless after an explicit destroy(): close() returns on a null overlay and resetting an
    // empty picture does nothing.
    ~HouseInterstitial() override { destroy(); }

    bool can_show() const override { return picture_ && !shown_; }

    void show() override {
        if (!can_show()) return;
        // Not set back on closing, so one loaded advertisement gives one showing and another needs
        // a new load.
        shown_ = true;
        const Vec2 canvas = scene_.platform().screen.canvas_size();
        Node& overlay = make_panel(scene_.root(), "Interstitial", {}, {6000, 6000}, Color{0, 0, 0, 235}, 0);
        overlay.blocks_taps = true;
        const Vec3 at = overlay.local_position();
        overlay.set_local_position(Vec3{at.x, at.y, overlay_depth});
        overlay_ = &overlay;

        const float room_w = canvas.x - 24, room_h = canvas.y - 150;
        // The smaller ratio keeps the whole picture in the room without distortion. On a 480 x 800
        // canvas the room is 456 x 650; a 912 x 1000 picture has ratios 0.5 and 0.65 and is drawn
        // at 456 x 500. Small pictures are enlarged, as the ratio is not capped at 1.
        const float fit = std::min(room_w / size_.first, room_h / size_.second);
        Node& picture = make_image(overlay, "AdPicture", picture_, {0, -20}, {size_.first * fit, size_.second * fit});
        picture.button = ButtonPart{"Ad_Open", ""};

        // Positions count from the canvas centre, so the mark at -side and the close button at
        // +side mirror each other: 480 x 800 gives side 196 and top 360.
        const float top = canvas.y / 2 - 40, side = canvas.x / 2 - 44;
        Node& mark = make_panel(overlay, "AdMark", {-side, top}, {58, 32}, theme::gold, 8);
        mark.text = TextPart{"Ad", 22, Color{20, 20, 20, 255}, Align::Center, true, false};
        make_button(overlay, "AdClose", "\u00d7", "Ad_Close", "", {side, top}, {60, 60}, theme::panel_solid, 40);

        // The scene's handlers may outlive this handle; they then do nothing.
        std::weak_ptr<HouseInterstitial> self = weak_from_this();
        // The lock also keeps the handle alive while its method runs. The weak pointer works only
        // for a handle owned by a shared_ptr; otherwise it is empty and both buttons do nothing.
        scene_.bind("Ad_Open", [self](const std::string&) {
            if (auto ad = self.lock()) ad->open_link();
        });
        scene_.bind("Ad_Close", [self](const std::string&) {
            if (auto ad = self.lock()) ad->close();
        });
    }

    bool showing() const override { return overlay_ && overlay_->visible; }

    bool handle_back() override {
        if (!showing()) return false;
        close();
        return true;
    }

    // Dropping the picture also makes can_show() false, so a destroyed handle that was not yet
    // shown stays unshowable.
    void destroy() override {
        close();
        picture_.reset();
    }

private:
    // The overlay stays up after the link is opened; closing it is left to the close button, the
    // back key or destroy().
    void open_link() {
        if (!showing()) return;
        if (link_allowed(link_)) {
            system_.open_url(link_);
        } else {
            log_.line("house ad: not opening " + link_);
        }
    }

    // Hidden, not freed: the close button being handled is one of its objects.
    void close() {
        // Makes a second call a no-op, which destroy() and the destructor rely on.
        if (!overlay_) return;
        overlay_->visible = false;
        // The new name keeps a lookup of "Interstitial" from finding the hidden remains.
        overlay_->name = "InterstitialClosed";
        release_pictures(*overlay_);
        overlay_ = nullptr;
    }

    Scene& scene_;
    System& system_;
    Log& log_;
    PicturePtr picture_;
    std::pair<int, int> size_;
    std::string link_;
    bool shown_ = false;
    // Set just while the overlay is on screen; the node itself is owned by the scene's tree.
    Node* overlay_ = nullptr;
};

// The strings and the callback are taken by value because the coroutine goes on after its caller
// has returned. What is passed by reference must live as long as the task.
Task load_house_ad(HttpClient& http, PictureCodec& codec, System& system, Log& log, Scene& scene,
                   std::string server_url, std::string url, InterstitialLoaded on_loaded) {
    HttpCallPtr offer = http.get(url);
    co_await next_frame();
    // g++ 12 destroys a closure inside a co_await expression twice: capture nothing that owns.
    const HttpCall* asked = offer.get();
    co_await until([asked] { return asked->done; });
    if (!offer->response.ok) co_return on_loaded(nullptr, "ad request failed: " + offer->response.error);
    const std::string& reply = offer->response.body;
    // A successful reply without a body means that no campaign runs. It is tested before the tags
    // so that it gets its own reason instead of a complaint about the link.
    if (reply.empty()) co_return on_loaded(nullptr, "no campaign");
    const std::string link = tagged(reply, "link"), picture_path = tagged(reply, "picture");
    if (!link_allowed(link)) co_return on_loaded(nullptr, "the ad's link is not one we open");
    if (!own_picture_path(picture_path)) co_return on_loaded(nullptr, "the ad's picture is not on our server");

    HttpCallPtr download = http.get(server_url + picture_path);
    const HttpCall* fetching = download.get();
    co_await until([fetching] { return fetching->done; });
    const std::string& bytes = download->response.body;
    if (!download->response.ok) co_return on_loaded(nullptr, "ad picture failed: " + download->response.error);
    if (bytes.size() > HouseAdService::max_picture_bytes || !png_or_jpeg(bytes))
        co_return on_loaded(nullptr, "the ad's picture is not a PNG or JPEG of a sensible size");
    PicturePtr picture = Picture::encoded(bytes);
    // Zero or negative sizes are turned away here because show() divides by both.
    const auto size = codec.natural_size(*picture);
    if (!size || size->first <= 0 || size->second <= 0) co_return on_loaded(nullptr, "the ad's picture does not decode");
    // make_shared is required: the handle's button handlers depend on weak_from_this().
    on_loaded(std::make_shared<HouseInterstitial>(scene, system, log, std::move(picture), *size, link), "");
}

}  // namespace

// Trailing slashes are stripped because the paths appended later begin with one: "host//" becomes
// "host", and the joined address has a single slash.
HouseAdService::HouseAdService(HttpClient& http, PictureCodec& codec, System& system, Log& log, std::string server_url)
    : http_(http), codec_(codec), system_(system), log_(log), server_url_(std::move(server_url)) {
    while (!server_url_.empty() && server_url_.back() == '/') server_url_.pop_back();
}

std::string HouseAdService::interstitial_url(const std::string& unit) const {
    // Encoding keeps a '&' or '#' in the unit from ending the parameter early.
    return server_url_ + "/Valcor/ads/interstitial?unit=" + percent_encode(unit);
}

void HouseAdService::load_interstitial(Scene& scene, const std::string& unit, const AdRequest&,
                                       InterstitialLoaded on_loaded) {
    scene.scheduler().start(load_house_ad(http_, codec_, system_, log_, scene, server_url_, interstitial_url(unit),
                                          std::move(on_loaded)));
}

}  // namespace valcor
