/*
 * Asks the page for a photo, then passes the answer to a gallery picker that is used only for its
 * crop step. browse_image remembers the scene and the crop settings, and picked or not_picked ends
 * that wait. The crop reports to handlers subscribed in the constructor, which repeat each event
 * to the listeners here, so a listener sees one picker and not two.
 */
#include "platform/web/web_image_picker.h"

#include "platform/web/page_bridge.h"

namespace valcor::web {

WebImagePicker::WebImagePicker(PictureCodec& codec, Log& log) : crop_(codec, log, "/"), log_(log) {
    // The crop's outcome goes to our listeners, as if it had been ours.
    ImagePickerHandlers forward;
    forward.on_image_load = [this](const std::string& path, PicturePtr picture, int orientation) {
        // Loops over a copy of the map, so a listener may subscribe or unsubscribe from inside its
        // own call.
        for (const auto& [token, listener] : std::map(listeners_))
            if (listener.on_image_load) listener.on_image_load(path, picture, orientation);
    };
    forward.on_image_select = [this](const std::string& path, int orientation) {
        for (const auto& [token, listener] : std::map(listeners_))
            if (listener.on_image_select) listener.on_image_select(path, orientation);
    };
    forward.on_error = [this](const std::string& message) {
        for (const auto& [token, listener] : std::map(listeners_))
            if (listener.on_error) listener.on_error(message);
    };
    forward.on_cancel = [this] {
        for (const auto& [token, listener] : std::map(listeners_))
            if (listener.on_cancel) listener.on_cancel();
    };
    crop_.subscribe(std::move(forward));
}

int WebImagePicker::subscribe(ImagePickerHandlers handlers) {
    const int token = next_token_++;
    listeners_[token] = std::move(handlers);
    return token;
}

void WebImagePicker::unsubscribe(int token) { listeners_.erase(token); }

void WebImagePicker::browse_image(Scene& scene, bool crop, float crop_aspect) {
    if (is_open()) return;
    scene_ = &scene;
    crop_on_ = crop;
    crop_aspect_ = crop_aspect;
    choosing_ = true;
    valcor_js_pick_image(GalleryPicker::max_working_side);
}

void WebImagePicker::picked(const std::string& name, PicturePtr pixels) {
    // The page can answer after detach has ended the wait; such a photo is dropped, since its
    // scene may be gone.
    if (!choosing_) return;
    choosing_ = false;
    Scene* scene = scene_;
    scene_ = nullptr;
    if (scene) crop_.crop_chosen(*scene, crop_on_, crop_aspect_, name, std::move(pixels));
}

void WebImagePicker::not_picked(const std::string& error) {
    choosing_ = false;
    scene_ = nullptr;
    if (!error.empty()) log_.line("image picker: " + error);
    for (const auto& [token, listener] : std::map(listeners_)) {
        if (error.empty() && listener.on_cancel) listener.on_cancel();
        if (!error.empty() && listener.on_error) listener.on_error(error);
    }
}

bool WebImagePicker::handle_back() {
    // The phone's own picker takes the back key itself; only the crop is ours.
    return crop_.handle_back();
}

void WebImagePicker::detach(Scene& scene) {
    // Forgetting the scene also ends the wait, so is_open no longer counts the phone's picker.
    if (scene_ == &scene) {
        scene_ = nullptr;
        choosing_ = false;
    }
    crop_.detach(scene);
}

}  // namespace valcor::web
