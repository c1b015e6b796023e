#pragma once
// The gallery image picker: lets the user choose a picture, optionally cropped to a fixed aspect,
// and reports the outcome to every subscribed listener. A backend may be missing (the Platform's
// `picker` slot is then null); screens go on without it.
#include <functional>
#include <string>

#include "platform/picture.h"

namespace valcor {

class Scene;

struct ImagePickerHandlers {
    // The picked (and cropped) picture has been made; orientation is the backend's own value.
    std::function<void(const std::string& path, PicturePtr picture, int orientation)> on_image_load;
    // A file was chosen, before it is cropped and loaded.
    std::function<void(const std::string& path, int orientation)> on_image_select;
    std::function<void(const std::string& message)> on_error;
    std::function<void()> on_cancel;
};

class ImagePicker {
public:
    virtual ~ImagePicker() = default;

    // Returns a token for unsubscribe.
    virtual int subscribe(ImagePickerHandlers handlers) = 0;
    virtual void unsubscribe(int token) = 0;

    // Opens the picker over the given scene. crop_aspect is width / height of the crop; 0 or less
    // means no cropping.
    virtual void browse_image(Scene& scene, bool crop, float crop_aspect) = 0;
    virtual bool is_open() const = 0;
    // The device's back key while the picker is open cancels it; returns whether it took the key.
    virtual bool handle_back() = 0;
    // The scene the picker was opened over is ending: forget its objects without reporting.
    virtual void detach(Scene& scene) = 0;
};

}  // namespace valcor
