/*
 * Runs the profile screen, where the player sets a name and picks a built-in avatar or uploads a
 * photo. Click_OK() stores the name and the holder's current index, while a finished upload stores
 * its own index at once. A photo goes from browse_and_crop() through the picker's callbacks to
 * OnImageLoad(), which starts UploadAvatar() and shows the picture without waiting for the server.
 * Both paths share the index through avatar_holder, which the builder sets.
 */
#include "screens/profile.h"


#include "core/game_stats.h"
#include "online/common/common.h"
#include "platform/image_picker.h"
#include "platform/top_menu.h"
#include "platform/widgets.h"
#include "screens/avatar_holder.h"
#include "screens/avatar_upload.h"
#include "screens/menu_look.h"
#include "screens/text_length.h"

namespace valcor {

namespace {
const char* const upload_failed = "Error saving profile picture.";
}

Profile::Profile(Scene& scene) : Controller(scene) {
    bind("validate_name", [this] { validate_name(); });
    bind("Click_OK", [this] { Click_OK(); });
    bind("Click_Exit", [this] { Click_Exit(); });
    bind("dismiss_error", [this] { dismiss_error(); });
    bind("browse_and_crop", [this] { browse_and_crop(); });
}

// The picker belongs to the platform, not to this screen, and its handlers capture this, so they
// must be removed before the object goes.
Profile::~Profile() {
    if (ImagePicker* picker = platform().picker) {
        picker->unsubscribe(picker_token_);
        picker->detach(scene());
    }
}

void Profile::start() {
    AvatarImage = object("AvatarImage");
    PlayerName = object("PlayerName");
    ErrorPanel = object("ErrorPanel");
    ErrorText = object("ErrorText");
    MainPanel = object("MainPanel");
    Menu = object("Menu");

    player_name = settings().has("player_name") ? settings().get_text("player_name") : "Player";
    // With the default name the field stays empty, and saving it empty leaves the stored name as
    // it was.
    if (player_name != "Player") PlayerName->input->text = player_name;
    if (settings().has("Device_ID")) {
        Device_ID = settings().get_text("Device_ID");
    } else {
        // Made once and flushed at once, so later visits and uploads use the same ID.
        Device_ID = Common::rand_string(12);
        settings().set_text("Device_ID", Device_ID);
        settings().flush();
    }
    sound_on = settings().has("sound_on") && settings().get_int("sound_on") == 1;
    ErrorPanel->visible = false;
    size_screen();

    if (ImagePicker* picker = platform().picker) {
        picker_token_ = picker->subscribe(ImagePickerHandlers{
            [this](const std::string& path, PicturePtr tex, int orientation) { OnImageLoad(path, std::move(tex), orientation); },
            [this](const std::string& path, int orientation) { OnImageSelect(path, orientation); },
            [this](const std::string& message) { OnError(message); },
            [this] { OnCancel(); },
        });
    }
}

void Profile::update() {
    // Back closes one layer per press: the picker, then the error panel, then the screen. With
    // only the drop-down open, nothing is done here.
    if (back_pressed()) {
        ImagePicker* picker = platform().picker;
        if (picker && picker->is_open()) {
            picker->handle_back();
        } else if (ErrorPanel->visible) {
            dismiss_error();  // an open panel goes first
        } else if (!(Menu && Menu->visible)) {
            load_scene("Menu");
        }
    }
    if (screen_aspect() != aspect) size_screen();
}

void Profile::size_screen() {
    // For example, an aspect of 0.5 gives scale 1, 1.0 gives 1.25 and 2.0 gives 1.3.
    aspect = screen_aspect();
    log("Profile aspect " + std::to_string(aspect) + " width " + std::to_string(platform().screen.width()));
    if (aspect <= 0.66f) {
        MainPanel->scale = 1;
        MainPanel->set_anchored_position(0, 0);
    } else if (aspect < 1.8f) {
        MainPanel->scale = 1.25f;
        MainPanel->set_anchored_position(0, 15);
    } else {
        MainPanel->scale = 1.3f;
        MainPanel->set_anchored_position(0, 15);
    }
}

void Profile::click_sound() const {
    if (sound_on) play("ButtonSound");
}

// Counts characters rather than bytes: twelve pass, and a thirteenth empties the whole field and
// opens the error panel.
void Profile::validate_name() {
    const std::string& text = PlayerName->input->text;
    if (!text.empty() && utf8_length(text) > max_name_length) {
        PlayerName->input->text.clear();
        show_error("Name is too long...");
    }
}

void Profile::Click_OK() {
    // The index may stand for a built-in picture or an uploaded one, since UploadAvatar() writes
    // its number into the same holder.
    settings().set_int("avatar_index", avatar_holder->current_index);
    settings().flush();
    click_sound();
    const std::string& text = PlayerName->input->text;
    // The field refuses long names as they are typed; this keeps the stored name within bounds anyway.
    if (!text.empty() && utf8_length(text) <= max_name_length) {
        player_name = text;
        settings().set_text("player_name", player_name);
        settings().flush();
    }
    if (settings().has("last_scene")) {
        // Copied, then removed before leaving, so the return target works once; the next save
        // without a new one goes to the menu.
        const std::string target = settings().get_text("last_scene");
        settings().remove("last_scene");
        settings().flush();
        load_scene(target.empty() ? "Menu" : target);
    } else {
        load_scene("Menu");
    }
}

// Leaves without storing the name or the index, but an avatar number already stored by a finished
// upload stays.
void Profile::Click_Exit() {
    click_sound();
    load_scene("Menu");
}

void Profile::show_error(const std::string& msg) {
    ErrorText->text->text = msg;
    ErrorPanel->visible = true;
    // The top menu is built after this popup under the same root, so the popup is moved to the end
    // each time it opens.
    ErrorPanel->set_as_last_sibling();
}

void Profile::dismiss_error() { ErrorPanel->visible = false; }

void Profile::browse_and_crop() {
    ImagePicker* picker = platform().picker;
    if (!picker) {
        log("no image picker on this platform");
        return;
    }
    picker->browse_image(scene(), true, 1.0f);
}

void Profile::OnImageLoad(const std::string& imgPath, PicturePtr tex, int imgOrientation) {
    log("Image path: " + imgPath + " orientation " + std::to_string(imgOrientation));
    if (!tex) return;
    log("Image width: " + std::to_string(tex->width()));
    // The upload holds its own share of the picture, so showing it need not wait for the reply.
    start_task(UploadAvatar(tex));
    avatar_holder->show_picture(tex);
}

void Profile::OnImageSelect(const std::string& imgPath, int) { log("Image selected: " + imgPath); }

void Profile::OnError(const std::string& errorMsg) { log("Error : " + errorMsg); }

void Profile::OnCancel() { log("Cancel by user"); }

Task Profile::UploadAvatar(PicturePtr tex) {
    // A later photo supersedes one still travelling: only the latest reply is taken.
    const int generation = ++upload_generation_;
    // Either step failing leaves jpeg empty, so one check covers both and nothing is sent.
    PicturePtr square = TexToTex2(platform().pictures, *tex);
    std::string jpeg = square ? platform().pictures.encode_jpeg(*square, upload_jpeg_quality) : std::string();
    if (jpeg.empty()) {
        log("could not make the upload picture");
        show_error(upload_failed);
        co_return;
    }
    HttpCallPtr call =
        platform().http.post_multipart(avatar_upload_url(platform().server_url), avatar_upload_form(Device_ID, std::move(jpeg)));
    // A raw pointer in the predicate: g++ 12 destroys a captured shared_ptr twice when the
    // awaited condition already holds.
    const HttpCall* pending = call.get();
    // call stays in the coroutine's frame during the wait, which keeps the object behind pending
    // alive.
    co_await until([pending] { return pending->done; });
    // With two photos on their way the first holds generation 1 while the counter is at 2, so its
    // reply is dropped without a message, even if it arrives last.
    if (generation != upload_generation_) co_return;
    if (!call->response.ok) {
        log("upload failed: " + (call->response.error.empty() ? "HTTP " + std::to_string(call->response.status)
                                                              : call->response.error));
        show_error(upload_failed);
        co_return;
    }
    log("upload reply: " + call->response.body);
    const std::string id = Common::get_xml_data(call->response.body, "avatar_id");
    const auto number = parse_count(id);
    // Only a server picture number may name the photo; anything else would show a built-in one.
    if (!number || *number < first_server_avatar || *number > 2147483647) {
        show_error(upload_failed);
        co_return;
    }
    // The upper bound checked above is the largest 32-bit int, so this cast cannot change the
    // number.
    avatar_id = static_cast<int>(*number);
    // Updating the holder as well as the settings keeps a later Click_OK() from writing the old
    // index back.
    avatar_holder->current_index = avatar_id;
    settings().set_int("avatar_index", avatar_id);
    settings().flush();
}

void Profile::fields(FieldWriter& out) const {
    out.add("aspect", aspect);
    out.add("sound_on", sound_on);
    out.add("player_name", player_name);
    out.add("Device_ID", Device_ID);
    out.add("avatar_id", avatar_id);
    // The checks from here on cover pointers that stay null until the builder sets the holder and
    // start() finds the panels.
    if (avatar_holder) out.add("current_index", avatar_holder->current_index);
    out.add("error_shown", ErrorPanel && ErrorPanel->visible);
    out.add("error_text", ErrorText && ErrorText->text ? ErrorText->text->text : std::string());
    out.add("picker_open", platform().picker && platform().picker->is_open());
}

void build_profile_scene(Scene& scene) {
    Node& root = scene.root();
    build_felt(root);

    Node& panel = make_panel(root, "MainPanel", {}, {430, 600}, theme::panel, 24);
    Node& title = make_label(panel, "Title", "Your Profile", {0, 255}, {380, 50}, 36, theme::gold);
    title.text->bold = true;

    // The corner radius 98 is half of 196, which makes the frame a circle; the 180 picture leaves
    // a rim of 8.
    Node& frame = make_panel(panel, "AvatarFrame", {0, 105}, {196, 196}, theme::panel_solid, 98);
    frame.outline = false;
    Node& avatar = make_image(panel, "AvatarImage", nullptr, {0, 105}, {180, 180});
    make_button(panel, "PreviousAvatar", "\u25C0", "previous_avatar", "", {-158, 105}, {64, 64}, theme::button, 28);
    make_button(panel, "NextAvatar", "\u25B6", "next_avatar", "", {158, 105}, {64, 64}, theme::button, 28);
    make_icon_button(panel, "ChoosePhoto", "Choose a Photo", "ui/camera.svg", "browse_and_crop", "", {0, -30},
                     {280, 56}, theme::button, 22);

    make_label(panel, "NameCaption", "Your name", {0, -90}, {300, 32}, 22, theme::text_dim);
    make_input(panel, "PlayerName", "Type your name", "validate_name", {0, -135}, {320, 56}, 32);
    // This text is fixed and must be changed together with max_name_length.
    make_label(panel, "NameHint", "At most 12 characters", {0, -180}, {300, 26}, 17, theme::text_dim);

    make_icon_button(panel, "Exit", "Cancel", "ui/close.svg", "Click_Exit", "", {-100, -245}, {170, 60}, theme::button,
                     24);
    make_icon_button(panel, "OK", "Save", "ui/check.svg", "Click_OK", "", {100, -245}, {170, 60}, theme::button_warm,
                     24)
        .default_button = true;

    build_message_popup(root, "ErrorPanel", "ErrorText", "", "dismiss_error");
    Node& drop_down = build_top_menu(root, standard_top_menu_entries());

    Profile& profile = scene.add_controller<Profile>();
    AvatarHolder& holder = scene.add_controller<AvatarHolder>(avatar, builtin_avatars());
    // Must be set before a tap or a photo arrives, because Click_OK() and OnImageLoad() use the
    // pointer without a check.
    profile.avatar_holder = &holder;
    scene.bind("next_avatar", [&holder](const std::string&) { holder.next_avatar(); });
    scene.bind("previous_avatar", [&holder](const std::string&) { holder.previous_avatar(); });
    scene.add_controller<TopMenu>(drop_down);
}

}  // namespace valcor
