#pragma once
// The photo picker of the phone (a file input taking images: the gallery or the camera), then the
// gallery picker's crop. The page decodes the photo upright and at most max_side on its long side.
#include <map>

#include "platform/image_picker.h"
#include "screens/gallery_picker.h"

namespace valcor::web {

class WebImagePicker final : public ImagePicker {
public:
    WebImagePicker(PictureCodec& codec, Log& log);

    int subscribe(ImagePickerHandlers handlers) override;
    void unsubscribe(int token) override;
    void browse_image(Scene& scene, bool crop, float crop_aspect) override;
    bool is_open() const override { return choosing_ || crop_.is_open(); }
    bool handle_back() override;
    void detach(Scene& scene) override;

    // The page's answers: a photo as RGBA pixels, or none (an empty error when the user cancelled).
    void picked(const std::string& name, PicturePtr pixels);
    void not_picked(const std::string& error);

private:
    GalleryPicker crop_;
    Log& log_;
    std::map<int, ImagePickerHandlers> listeners_;
    int next_token_ = 1;
    Scene* scene_ = nullptr;  // the scene the picker was opened over, while the phone's picker is up
    bool choosing_ = false;
    bool crop_on_ = true;
    float crop_aspect_ = 1;
};

}  // namespace valcor::web
