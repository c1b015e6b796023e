/*
 * Lets the user pick a picture file from folders, or takes a photo chosen elsewhere, and crops it
 * to a given aspect. Both ways meet in open_chosen, which makes a working copy of limited size and
 * sets the first crop; use_crop then cuts out the pixels and tells the listeners. The buttons work
 * through handlers bound on the scene, and each change of view builds a new panel under the
 * overlay. A null overlay_ means the picker is closed. Crop positions are in pixels of the working
 * copy, not in scene units.
 */
#include "screens/gallery_picker.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/scene.h"
#include "platform/widgets.h"

namespace valcor {

namespace fs = std::filesystem;

namespace {

// Goes by the extension alone, in any case, so ".JPG" counts. Whether the codec can read the file
// is found out only in open_chosen.
bool is_picture_file(const fs::path& path) {
    std::string ext = path.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext == ".png" || ext == ".jpg" || ext == ".jpeg" || ext == ".svg" || ext == ".bmp" || ext == ".gif" ||
           ext == ".webp" || ext == ".tif" || ext == ".tiff";
}

std::string home_folder() {
    const char* home = std::getenv("HOME");
    return home && *home ? home : "/";
}

// Expands "~" and "~/Pics" but leaves "~name" as it stands. The substr(1) keeps the slash, so a
// home of /home/u gives /home/u/Pics.
std::string expand_home(const std::string& folder) {
    if (folder == "~") return home_folder();
    if (folder.rfind("~/", 0) == 0) return home_folder() + folder.substr(1);
    return folder;
}

// user-dirs.dirs holds lines like XDG_PICTURES_DIR="$HOME/Pictures".
std::string pictures_dir_from_user_dirs() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const std::string file = (config && *config ? std::string(config) : home_folder() + "/.config") + "/user-dirs.dirs";
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        const std::string key = "XDG_PICTURES_DIR=";
        if (line.rfind(key, 0) != 0) continue;
        std::string value = line.substr(key.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        // Cuts the five characters of "$HOME", so "$HOME/Pictures" keeps "/Pictures" to go after
        // the home folder.
        if (value.rfind("$HOME", 0) == 0) value = home_folder() + value.substr(5);
        return value;
    }
    return {};
}

// The limit counts bytes and must be at least 1. With a limit of 14, a 20-letter ASCII name keeps
// its first 13 letters and gets the ellipsis.
std::string short_name(const std::string& name, std::size_t limit) {
    if (name.size() <= limit) return name;
    std::size_t cut = limit - 1;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;  // whole characters only
    return name.substr(0, cut) + "\u2026";
}

// Goes through the whole subtree, since thumbnails sit inside cells and not directly on the panel.
void release_pictures(Node& node) {
    node.picture.reset();
    for (const auto& child : node.children()) release_pictures(*child);
}

constexpr Color shade{0, 0, 0, 150};
// Length of the photo's longer side on the crop view, in scene units.
constexpr float photo_box = 380;
constexpr float photo_centre_y = 40;

}  // namespace

FolderListing list_picture_folder(const std::string& folder) {
    FolderListing listing;
    std::error_code error;
    // With an error code passed in, a folder that cannot be opened becomes a message in the
    // listing instead of an exception.
    fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, error);
    if (error) {
        listing.error = "Cannot open folder " + folder + ": " + error.message();
        return listing;
    }
    for (const fs::directory_entry& entry : it) {
        const std::string name = entry.path().filename().string();
        // Names that start with a dot are hidden by custom and are left out.
        if (name.empty() || name[0] == '.') continue;
        std::error_code kind_error;
        // Whatever is neither a folder nor a regular picture file, such as a broken link, is left
        // out.
        if (entry.is_directory(kind_error)) {
            listing.folders.push_back(name);
        } else if (entry.is_regular_file(kind_error) && is_picture_file(entry.path())) {
            listing.images.push_back(name);
        }
    }
    // The file system gives entries in no fixed order, and paging needs a stable one. The
    // comparison is by bytes, so capitals come before small letters.
    std::sort(listing.folders.begin(), listing.folders.end());
    std::sort(listing.images.begin(), listing.images.end());
    return listing;
}

// Tries the environment, then the user's directory settings, then Pictures in the home folder. A
// candidate that is not an existing folder is passed over, and the home folder itself is the last
// resort.
std::string default_pictures_folder() {
    std::error_code error;
    if (const char* env = std::getenv("XDG_PICTURES_DIR"); env && *env && fs::is_directory(env, error)) return env;
    if (const std::string dir = pictures_dir_from_user_dirs(); !dir.empty() && fs::is_directory(dir, error)) return dir;
    const std::string pictures = home_folder() + "/Pictures";
    if (fs::is_directory(pictures, error)) return pictures;
    return home_folder();
}

GalleryPicker::GalleryPicker(PictureCodec& codec, Log& log, std::string start_folder)
    : codec_(codec), log_(log), folder_(std::move(start_folder)) {}

int GalleryPicker::subscribe(ImagePickerHandlers handlers) {
    // Tokens count upward and are not given out again, so an old token cannot remove a newer
    // listener.
    const int token = next_token_++;
    listeners_[token] = std::move(handlers);
    return token;
}

void GalleryPicker::unsubscribe(int token) { listeners_.erase(token); }

void GalleryPicker::browse_image(Scene& scene, bool crop, float crop_aspect) {
    if (scene_ != &scene) {
        // Objects of an earlier scene are gone with it; never touch them.
        scene_ = nullptr;
        overlay_ = content_ = nullptr;
    }
    // With the picker already open over this scene, a second call changes nothing, not even the
    // crop settings.
    if (overlay_) return;
    scene_ = &scene;
    browse_here_ = true;
    // An aspect of zero or less turns cropping off and is replaced by 1, because the crop
    // arithmetic divides by crop_aspect_.
    crop_on_ = crop && crop_aspect > 0;
    crop_aspect_ = crop_on_ ? crop_aspect : 1;
    bind_handlers(scene);

    Node& overlay = make_panel(scene.root(), "ImagePicker", {}, {6000, 6000}, Color{4, 10, 24, 200}, 0);
    overlay_ = &overlay;
    content_ = nullptr;
    open_folder(folder_);
}

// The handlers capture this, so the picker has to outlive the scene's use of them.
void GalleryPicker::bind_handlers(Scene& scene) {
    scene.bind("Picker_Open", [this](const std::string&) { open_folder(typed_folder_.empty() ? folder_ : typed_folder_); });
    scene.bind("Picker_FolderText", [this](const std::string& text) { typed_folder_ = text; });
    scene.bind("Picker_Up", [this](const std::string&) {
        // The parent of "/" is "/" itself, and a bare relative name has an empty parent. Both
        // cases stay in the same folder.
        const fs::path parent = fs::path(folder_).parent_path();
        open_folder(parent.empty() ? folder_ : parent.string());
    });
    scene.bind("Picker_Page", [this](const std::string& step) {
        const int entries = static_cast<int>(listing_.folders.size() + listing_.images.size());
        // Rounds up, so a part-filled page counts: with 9 cells a page, 10 entries give (10 + 8) /
        // 9 = 2 pages. An empty folder still has one page.
        const int pages = std::max(1, (entries + cells_per_page - 1) / cells_per_page);
        page_ = std::clamp(page_ + (step == "next" ? 1 : -1), 0, pages - 1);
        show_browser();
    });
    scene.bind("Picker_Choose", [this](const std::string& cell) { choose(std::atoi(cell.c_str())); });
    scene.bind("Picker_Move", [this](const std::string& way) {
        if (way == "left") move_crop(-0.1f, 0);
        if (way == "right") move_crop(0.1f, 0);
        if (way == "up") move_crop(0, -0.1f);
        if (way == "down") move_crop(0, 0.1f);
    });
    // The square follows a finger on the photo; the photo's units are its pixels times its scale.
    scene.bind("Picker_Drag", [this](const std::string& by) {
        float dx = 0, dy = 0;
        // Both numbers must be read, otherwise the drag is ignored.
        if (std::sscanf(by.c_str(), "%f,%f", &dx, &dy) != 2) return;
        drag_crop(dx, dy);
    });
    // The two factors cancel out (0.8 * 1.25 = 1), so zooming in and then out restores the size
    // unless a limit was reached.
    scene.bind("Picker_Zoom", [this](const std::string& way) { zoom_crop(way == "in" ? 0.8f : 1.25f); });
    scene.bind("Picker_Use", [this](const std::string&) { use_crop(); });
    scene.bind("Picker_Browse", [this](const std::string&) {
        // A photo handed in through crop_chosen has no folder view behind it, so going back means
        // cancelling.
        if (!browse_here_) return cancel();
        working_.reset();
        show_browser();
    });
    scene.bind("Picker_Cancel", [this](const std::string&) { cancel(); });
}

// On failure the old folder, its listing and the page stay, and the rebuilt view shows the error
// in their place on the status line. Success clears any earlier error.
void GalleryPicker::open_folder(const std::string& requested) {
    const std::string folder = expand_home(requested);
    FolderListing listing = list_picture_folder(folder);
    if (!listing.error.empty()) {
        report_error(listing.error);
    } else {
        folder_ = folder;
        listing_ = std::move(listing);
        page_ = 0;
        status_.clear();
    }
    // The rebuilt view has an empty text field, so the remembered text must be emptied with it.
    typed_folder_.clear();
    if (overlay_) show_browser();
}

// Folders come first and are marked with a trailing slash, which no file name can contain.
// show_browser and choose both tell the two kinds apart by it.
std::vector<std::string> GalleryPicker::page_entries() const {
    std::vector<std::string> all;
    for (const auto& name : listing_.folders) all.push_back(name + "/");
    for (const auto& name : listing_.images) all.push_back(name);
    const std::size_t first = static_cast<std::size_t>(page_) * cells_per_page;
    if (first >= all.size()) return {};
    return {all.begin() + first, all.begin() + std::min(all.size(), first + cells_per_page)};
}

// Rebuilt on every change. Nodes cannot be freed while a button of theirs may be the one being
// handled, so the old panel is hidden and lets go of its pictures; the scene frees it at its end.
void GalleryPicker::clear_content() {
    if (content_) {
        content_->visible = false;
        content_->name = "PickerPanelOld";
        release_pictures(*content_);
    }
    content_ = &make_panel(*overlay_, "PickerPanel", {}, {440, 780}, theme::panel_solid);
}

void GalleryPicker::show_browser() {
    if (!overlay_) return;
    clear_content();
    Node& panel = *content_;
    Node& title = make_label(panel, "PickerTitle", "Choose a picture", {0, 355}, {420, 44}, 30, theme::gold);
    title.text->bold = true;
    Node& field = make_input(panel, "PickerFolder", short_name(folder_, 60), "Picker_FolderText", {-50, 305}, {310, 42}, 400);
    // The current folder is only the placeholder. Pressing Open with nothing typed therefore reads
    // the same folder again.
    field.input->text.clear();
    make_button(panel, "PickerOpen", "Open", "Picker_Open", "", {160, 305}, {90, 42}, theme::button, 20);
    make_button(panel, "PickerUp", "Up", "Picker_Up", "", {-160, 255}, {90, 38}, theme::button, 20);
    make_label(panel, "PickerStatus", status_.empty() ? short_name(fs::path(folder_).filename().string(), 24) : status_,
               {50, 255}, {300, 38}, 18, status_.empty() ? theme::text_dim : theme::gold, Align::Left);

    const auto entries = page_entries();
    const std::size_t total = listing_.folders.size() + listing_.images.size();
    if (entries.empty())
        make_label(panel, "PickerEmpty", "No pictures in this folder", {0, 40}, {400, 40}, 22, theme::text_dim);
    const float cell_w = 136, cell_h = 128;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // Fills rows of three from the top left: entry 4 is column 1, row 1, and so sits at x =
        // -140 + 140 = 0, y = 170 - 134 = 36.
        const int column = static_cast<int>(i % 3), row = static_cast<int>(i / 3);
        const Vec2 at{-140.0f + 140.0f * column, 170.0f - 134.0f * row};
        const bool is_folder = entries[i].back() == '/';
        // The argument is the cell's place on this page, not in the folder. choose looks it up in
        // page_entries again, so a change of page_ or listing_ must be followed by a rebuild.
        Node& cell = make_button(panel, "PickerCell" + std::to_string(i), "", "Picker_Choose", std::to_string(i), at,
                                 {cell_w, cell_h}, is_folder ? theme::button : Color{30, 48, 90, 255});
        if (is_folder) {
            make_label(cell, "Caption", short_name(entries[i], 14), {0, 0}, {cell_w - 8, 40}, 18, theme::text);
        } else {
            make_image(cell, "Thumb", Picture::file((fs::path(folder_) / entries[i]).string()), {0, 12},
                       {cell_w - 16, cell_h - 40});
            make_label(cell, "Caption", short_name(entries[i], 14), {0, -cell_h / 2 + 14}, {cell_w - 6, 24}, 15,
                       theme::text_dim);
        }
    }
    const int pages = std::max<int>(1, static_cast<int>((total + cells_per_page - 1) / cells_per_page));
    make_button(panel, "PickerPrev", "<", "Picker_Page", "prev", {-160, -345}, {80, 48}, theme::button, 26);
    make_label(panel, "PickerPageText", std::to_string(page_ + 1) + " / " + std::to_string(pages), {0, -300}, {200, 30},
               18, theme::text_dim);
    make_button(panel, "PickerCancel", "Cancel", "Picker_Cancel", "", {0, -345}, {170, 48}, theme::danger, 22);
    make_button(panel, "PickerNext", ">", "Picker_Page", "next", {160, -345}, {80, 48}, theme::button, 26);
}

void GalleryPicker::choose(int cell) {
    const auto entries = page_entries();
    // The index arrives as text from a button, so it is checked against the entries of the current
    // page.
    if (cell < 0 || cell >= static_cast<int>(entries.size())) return;
    const std::string entry = entries[cell];
    if (entry.back() == '/') {
        open_folder((fs::path(folder_) / entry.substr(0, entry.size() - 1)).string());
        return;
    }
    open_chosen((fs::path(folder_) / entry).string(), entry);
}

void GalleryPicker::crop_chosen(Scene& scene, bool crop, float crop_aspect, const std::string& name, PicturePtr picture) {
    // Closes an earlier picker without a cancel event, so its listeners hear nothing of it.
    if (overlay_) close();
    scene_ = &scene;
    crop_on_ = crop && crop_aspect > 0;
    crop_aspect_ = crop_on_ ? crop_aspect : 1;
    browse_here_ = false;
    bind_handlers(scene);
    overlay_ = &make_panel(scene.root(), "ImagePicker", {}, {6000, 6000}, Color{4, 10, 24, 200}, 0);
    content_ = nullptr;
    open_chosen(name, name, std::move(picture));
}

void GalleryPicker::open_chosen(const std::string& path, const std::string& entry, PicturePtr chosen) {
    // Sent before the picture is read, so a listener may get an error after the selection.
    for (const auto& [token, listener] : std::map(listeners_))
        if (listener.on_image_select) listener.on_image_select(path, 0);
    const PicturePtr file = chosen ? std::move(chosen) : Picture::file(path);
    const auto natural = file ? codec_.natural_size(*file) : std::nullopt;
    if (!natural || natural->first <= 0 || natural->second <= 0) {
        report_error("Cannot read the picture " + entry);
        unreadable();
        return;
    }
    // Never above 1, so small pictures are not enlarged. If max_working_side were 1000, a 4000 x
    // 3000 photo would shrink by 0.25 to 1000 x 750. The max with 1 below keeps a very thin
    // picture from losing a side.
    const float shrink = std::min(1.0f, static_cast<float>(max_working_side) / std::max(natural->first, natural->second));
    const int width = std::max(1, static_cast<int>(natural->first * shrink));
    const int height = std::max(1, static_cast<int>(natural->second * shrink));
    working_ = codec_.render(*file, width, height);
    if (!working_ || working_->width() <= 0 || working_->height() <= 0) {
        working_.reset();
        report_error("Cannot read the picture " + entry);
        unreadable();
        return;
    }
    chosen_path_ = path;
    const float w = static_cast<float>(working_->width()), h = static_cast<float>(working_->height());
    // The largest crop of the aspect that fits, centred.
    const float crop_w = std::min(w, h * crop_aspect_);
    // For 400 x 300 and aspect 1, the width is min(400, 300) = 300 and the height 300, which puts
    // the crop at x = 50, y = 0.
    const float crop_h = crop_w / crop_aspect_;
    crop_ = {(w - crop_w) / 2, (h - crop_h) / 2, crop_w, crop_h};
    if (crop_on_) {
        show_crop();
    } else {
        // Without cropping the whole picture goes through use_crop, so listeners get the same
        // event either way.
        crop_ = {0, 0, w, h};
        use_crop();
    }
}

// After a bad file the folder view comes back with the error shown; with no folder view to return
// to, the picker closes.
void GalleryPicker::unreadable() {
    if (browse_here_) return show_browser();
    close();
}

// The steps are fractions of the crop's own size: 0.1 moves a crop 300 pixels wide by 30. Clamping
// stops it at the picture's edge without changing its size.
void GalleryPicker::move_crop(float dx, float dy) {
    if (!working_) return;
    crop_.x = std::clamp(crop_.x + dx * crop_.w, 0.0f, working_->width() - crop_.w);
    crop_.y = std::clamp(crop_.y + dy * crop_.h, 0.0f, working_->height() - crop_.h);
    place_crop_frame();
}

void GalleryPicker::drag_crop(float dx, float dy) {
    const Node* photo = content_ ? content_->find("PickerPhoto") : nullptr;
    if (!working_ || !photo || photo->size.x <= 0) return;
    // A picture 760 pixels wide shown 380 units wide has 2 pixels to a unit, so a drag of 10 units
    // moves the crop 20 pixels. The division by the crop's size undoes the multiplication in
    // move_crop.
    const float pixels_per_unit = static_cast<float>(working_->width()) / photo->size.x;
    // Picture pixels run downward, the scene's y upward.
    move_crop(dx * pixels_per_unit / crop_.w, -dy * pixels_per_unit / crop_.h);
}

void GalleryPicker::zoom_crop(float factor) {
    if (!working_) return;
    const float w = static_cast<float>(working_->width()), h = static_cast<float>(working_->height());
    const float largest = std::min(w, h * crop_aspect_);
    // The crop stays at least 16 pixels wide, or as wide as fits when the picture is too small for
    // that, so the lower limit never passes the upper one.
    const float smallest = std::min(largest, 16.0f);
    const float new_w = std::clamp(crop_.w * factor, smallest, largest);
    const float new_h = new_w / crop_aspect_;
    const float cx = crop_.x + crop_.w / 2, cy = crop_.y + crop_.h / 2;
    // Resizes around the centre, then pushes the result back inside. A 300-wide crop at x = 50 has
    // its centre at 200; zoomed to 240 it starts at 80.
    crop_ = {std::clamp(cx - new_w / 2, 0.0f, w - new_w), std::clamp(cy - new_h / 2, 0.0f, h - new_h), new_w, new_h};
    place_crop_frame();
}

void GalleryPicker::show_crop() {
    clear_content();
    Node& panel = *content_;
    Node& title = make_label(panel, "PickerTitle", "Move the square", {0, 355}, {420, 44}, 30, theme::gold);
    title.text->bold = true;
    const float w = static_cast<float>(working_->width()), h = static_cast<float>(working_->height());
    // Scales the longer side to photo_box: an 800 x 600 picture gets 0.475 and is shown at 380 x
    // 285.
    const float s = photo_box / std::max(w, h);
    Node& photo = make_image(panel, "PickerPhoto", working_, {0, photo_centre_y}, {w * s, h * s});
    photo.drag = DragPart{"Picker_Drag"};
    // These nodes are children of the photo, so their positions count from its centre. They have
    // no size until place_crop_frame finds them by these names, so the names must match there.
    for (const char* part : {"ShadeTop", "ShadeBottom", "ShadeLeft", "ShadeRight"}) {
        Node& shade_node = make_node(photo, part);
        shade_node.fill = shade;
    }
    for (const char* part : {"FrameTop", "FrameBottom", "FrameLeft", "FrameRight"}) {
        Node& bar = make_node(photo, part);
        bar.fill = theme::gold;
    }
    const float y = -205;
    make_button(panel, "PickerLeft", "\u25C0", "Picker_Move", "left", {-150, y}, {60, 50}, theme::button, 24);
    make_button(panel, "PickerUpMove", "\u25B2", "Picker_Move", "up", {-80, y}, {60, 50}, theme::button, 24);
    make_button(panel, "PickerDown", "\u25BC", "Picker_Move", "down", {-10, y}, {60, 50}, theme::button, 24);
    make_button(panel, "PickerRight", "\u25B6", "Picker_Move", "right", {60, y}, {60, 50}, theme::button, 24);
    make_button(panel, "PickerZoomIn", "+", "Picker_Zoom", "in", {135, y + 28}, {50, 44}, theme::button, 26);
    make_button(panel, "PickerZoomOut", "\u2212", "Picker_Zoom", "out", {135, y - 28}, {50, 44}, theme::button, 26);
    make_button(panel, "PickerBack", "Back", "Picker_Browse", "", {-145, -345}, {120, 48}, theme::button, 22);
    make_button(panel, "PickerCancel", "Cancel", "Picker_Cancel", "", {-10, -345}, {130, 48}, theme::danger, 22);
    make_button(panel, "PickerUse", "Use", "Picker_Use", "", {135, -345}, {120, 48}, theme::button_warm, 22).default_button =
        true;
    place_crop_frame();
}

void GalleryPicker::place_crop_frame() {
    if (!content_ || !working_) return;
    Node* photo = content_->find("PickerPhoto");
    if (!photo) return;
    const float w = static_cast<float>(working_->width()), h = static_cast<float>(working_->height());
    const float s = photo->size.x / w;
    // Picture pixels run down from the top left; the scene's y runs up from the centre.
    const float left = (crop_.x - w / 2) * s, right = (crop_.x + crop_.w - w / 2) * s;
    // For a 400 x 300 picture shown at 380 x 285, s is 0.95. A 300-pixel square crop at x = 50, y
    // = 0 then runs from -142.5 to 142.5 both ways.
    const float top = (h / 2 - crop_.y) * s, bottom = (h / 2 - crop_.y - crop_.h) * s;
    const float half_w = w * s / 2, half_h = h * s / 2;
    auto place = [photo](const char* name, float x0, float y0, float x1, float y1) {
        Node* node = photo->find(name);
        node->size = {std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
        node->set_local_position((x0 + x1) / 2, (y0 + y1) / 2);
    };
    // The top and bottom shades span the full width and the side ones only the crop's height. They
    // do not overlap, so no corner is darkened twice.
    place("ShadeTop", -half_w, top, half_w, half_h);
    place("ShadeBottom", -half_w, -half_h, half_w, bottom);
    place("ShadeLeft", -half_w, bottom, left, top);
    place("ShadeRight", right, bottom, half_w, top);
    const float t = 3;
    // The bars lie inside the crop's edges, so they stay on the photo even when the crop fills it.
    place("FrameTop", left, top - t, right, top);
    place("FrameBottom", left, bottom, right, bottom + t);
    place("FrameLeft", left, bottom, left + t, top);
    place("FrameRight", right - t, bottom, right, top);
}

void GalleryPicker::use_crop() {
    if (!working_) return;
    const int width = working_->width();
    // Rounds to whole pixels, the corner first and then the size within what is left. In a picture
    // 100 wide, a crop at 10.5 that is 89.5 wide starts at 11, and its rounded width of 90 is cut
    // to 89, so the copy stays inside.
    const int x0 = std::clamp(static_cast<int>(crop_.x + 0.5f), 0, width - 1);
    const int y0 = std::clamp(static_cast<int>(crop_.y + 0.5f), 0, working_->height() - 1);
    const int w = std::clamp(static_cast<int>(crop_.w + 0.5f), 1, width - x0);
    const int h = std::clamp(static_cast<int>(crop_.h + 0.5f), 1, working_->height() - y0);
    const auto& source = working_->rgba();
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w) * h * 4);
    for (int row = 0; row < h; ++row) {
        // The working copy is one packed array, so each row of the crop starts a full picture
        // width after the one before, at 4 bytes a pixel.
        const auto from = source.begin() + (static_cast<std::size_t>(y0 + row) * width + x0) * 4;
        std::copy(from, from + static_cast<std::ptrdiff_t>(w) * 4, pixels.begin() + static_cast<std::size_t>(row) * w * 4);
    }
    const PicturePtr cropped = Picture::pixels(w, h, std::move(pixels));
    // The path is copied and the picker closed before the listeners run, so a listener may open
    // the picker again without disturbing this result.
    const std::string path = chosen_path_;
    close();
    for (const auto& [token, listener] : std::map(listeners_))
        if (listener.on_image_load) listener.on_image_load(path, cropped, 0);
}

void GalleryPicker::cancel() {
    if (!overlay_) return;
    close();
    for (const auto& [token, listener] : std::map(listeners_))
        if (listener.on_cancel) listener.on_cancel();
}

// Tells the caller whether the back key was used up here; with the picker closed it is left for
// others.
bool GalleryPicker::handle_back() {
    if (!overlay_) return false;
    cancel();
    return true;
}

// Only forgets the nodes and does not touch them, as they go with their scene. Another scene's end
// leaves an open picker alone.
void GalleryPicker::detach(Scene& scene) {
    if (scene_ != &scene) return;
    scene_ = nullptr;
    overlay_ = content_ = nullptr;
    working_.reset();
}

void GalleryPicker::close() {
    // Hidden, not freed: the button that closed it may be the one being handled right now.
    if (overlay_) {
        overlay_->visible = false;
        // The new name keeps the hidden overlay from being found as "ImagePicker" when another is
        // opened in the same scene.
        overlay_->name = "ImagePickerClosed";
        release_pictures(*overlay_);
    }
    overlay_ = content_ = nullptr;
    working_.reset();
}

void GalleryPicker::report_error(const std::string& message) {
    // Kept for the next show_browser, which shows it on the status line.
    status_ = message;
    log_.line("image picker: " + message);
    for (const auto& [token, listener] : std::map(listeners_))
        if (listener.on_error) listener.on_error(message);
}

}  // namespace valcor
