#pragma once
// The desktop gallery: an in-app browser of the image files in the user's pictures folder (or any
// folder typed in), then a square (or any fixed aspect) crop that the user moves and resizes with
// buttons. Built from scene objects only, so it runs the same in the window and headless.
#include <map>
#include <string>
#include <vector>

#include "platform/image_picker.h"
#include "platform/log.h"
#include "platform/pictures.h"

namespace valcor {

class Node;

struct FolderListing {
    std::vector<std::string> folders;  // names, sorted
    std::vector<std::string> images;   // file names with a picture extension, sorted
    std::string error;                 // set when the folder cannot be read
};

// Lists a folder; hidden entries are left out.
FolderListing list_picture_folder(const std::string& folder);
// XDG_PICTURES_DIR (environment, then user-dirs.dirs), else ~/Pictures, else the home folder.
std::string default_pictures_folder();

class GalleryPicker final : public ImagePicker {
public:
    static constexpr int cells_per_page = 12;
    // Long side of the picture the crop is cut from; bounds memory for camera-sized photos.
    static constexpr int max_working_side = 2048;

    GalleryPicker(PictureCodec& codec, Log& log, std::string start_folder = default_pictures_folder());

    int subscribe(ImagePickerHandlers handlers) override;
    void unsubscribe(int token) override;
    void browse_image(Scene& scene, bool crop, float crop_aspect) override;
    bool is_open() const override { return overlay_ != nullptr; }
    bool handle_back() override;
    void detach(Scene& scene) override;

    // For the user and for tests: the same operations the picker's buttons call.
    void open_folder(const std::string& folder);
    void choose(int cell);  // a cell of the current page
    void move_crop(float dx, float dy);  // in crop widths/heights
    void drag_crop(float dx, float dy);  // in the photo's units on the screen
    void zoom_crop(float factor);
    void use_crop();
    void cancel();
    // The crop of a picture chosen elsewhere (the phone's own picker), over `scene`, reported to
    // the listeners as a choice made here would be; "Back" then cancels, as there is no folder here.
    void crop_chosen(Scene& scene, bool crop, float crop_aspect, const std::string& name, PicturePtr picture);

    const std::string& folder() const { return folder_; }
    // Crop rectangle in the working picture's pixels (x, y from the top left).
    struct Rect { float x = 0, y = 0, w = 0, h = 0; };
    Rect crop_rect() const { return crop_; }

private:
    void bind_handlers(Scene& scene);
    void show_browser();
    void show_crop();
    void place_crop_frame();
    void clear_content();
    void close();
    // Loads a chosen file (read from `path` unless `chosen` is given) and goes on to the crop.
    void open_chosen(const std::string& path, const std::string& entry, PicturePtr chosen = nullptr);
    // After a file that does not decode: back to the folder, or closed when there is none here.
    void unreadable();
    void report_error(const std::string& message);
    std::vector<std::string> page_entries() const;

    PictureCodec& codec_;
    Log& log_;
    std::map<int, ImagePickerHandlers> listeners_;
    int next_token_ = 1;

    Scene* scene_ = nullptr;
    Node* overlay_ = nullptr;
    Node* content_ = nullptr;
    bool crop_on_ = true;
    bool browse_here_ = true;  // false while cropping a picture chosen elsewhere
    float crop_aspect_ = 1;

    std::string folder_;
    std::string typed_folder_;
    FolderListing listing_;
    int page_ = 0;
    std::string status_;

    std::string chosen_path_;
    PicturePtr working_;  // the chosen picture as pixels, at most max_working_side on its long side
    Rect crop_;
};

}  // namespace valcor
