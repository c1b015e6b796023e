#include "screens/avatar_holder.h"

namespace valcor {

AvatarHolder::AvatarHolder(Scene& scene, Node& image, SpriteHolder sprites)
    : Controller(scene), Sprites(std::move(sprites.Sprites)), Image(&image) {}

void AvatarHolder::start() {
    if (settings().has("avatar_index")) {
        current_index = settings().get_int("avatar_index");
        if (current_index >= first_server_avatar) {
            fetch(current_index);
            return;
        }
    } else {
        current_index = 0;
    }
    go_to(current_index);
}

// The ring: 0, 50, 51, ..., last, 1, 2, ..., 49, then the stored server picture, then 0 again.
// Server pictures count from 99 here as in every display, so a stored 99 sits in the ring too.
void AvatarHolder::next_avatar() {
    const int stored = settings().has("avatar_index") ? settings().get_int("avatar_index") : -1;
    if (current_index >= first_server_avatar) {
        go_to(0);
    } else if (current_index == 49 && stored >= first_server_avatar) {
        current_index = stored;
        fetch(stored);
    } else if (current_index == 0) {
        go_to(50);
    } else if (current_index == last()) {
        go_to(1);
    } else if (current_index == 49 || current_index > last() || current_index < 0) {
        go_to(0);
    } else {
        go_to(current_index + 1);
    }
}

void AvatarHolder::previous_avatar() {
    const int stored = settings().has("avatar_index") ? settings().get_int("avatar_index") : -1;
    if (current_index >= first_server_avatar) {
        go_to(49);
    } else if (current_index == 0 && stored >= first_server_avatar) {
        current_index = stored;
        fetch(stored);
    } else if (current_index == 50) {
        go_to(0);
    } else if (current_index == 1) {
        go_to(last());
    } else if (current_index == 0) {
        go_to(49);
    } else if (current_index > last()) {
        go_to(last());
    } else if (current_index < 0) {
        go_to(0);
    } else {
        go_to(current_index - 1);
    }
}

// An index outside the list (fewer pictures than the ring expects, or a stale stored index) shows
// picture 0 rather than reading past the end.
void AvatarHolder::go_to(int index) {
    if (index < 0 || index > last()) index = 0;
    current_index = index;
    ++generation_;
    if (!Sprites.empty()) Image->picture = Sprites[index];
}

void AvatarHolder::fetch(int index) {
    ++generation_;
    start_task(DownloadImage(server_avatar_url(platform().server_url, index)));
}

void AvatarHolder::show_picture(PicturePtr picture) {
    ++generation_;
    PicturePtr round = picture ? round_picture(platform().pictures, *picture) : nullptr;
    Image->picture = round ? std::move(round) : std::move(picture);
}

Task AvatarHolder::DownloadImage(std::string MediaUrl) {
    const int generation = generation_;
    HttpCallPtr call = platform().http.get(MediaUrl);
    // A raw pointer in the predicate: g++ 12 destroys a captured shared_ptr twice when the
    // awaited condition already holds.
    const HttpCall* pending = call.get();
    co_await until([pending] { return pending->done; });
    if (!call->response.ok) {
        log(MediaUrl + ": " + (call->response.error.empty() ? "HTTP " + std::to_string(call->response.status)
                                                            : call->response.error));
        co_return;
    }
    log(MediaUrl);
    PicturePtr picture = Picture::encoded(std::move(call->response.body));
    if (!platform().pictures.natural_size(*picture)) {
        log(MediaUrl + ": not a picture");
        co_return;
    }
    // The user may have stepped on while it travelled: only the latest choice is shown.
    if (generation != generation_) co_return;
    PicturePtr round = round_picture(platform().pictures, *picture);
    Image->picture = round ? std::move(round) : std::move(picture);
}

void AvatarHolder::fields(FieldWriter& out) const {
    out.add("current_index", current_index);
    out.add("avatar_count", static_cast<int>(Sprites.size()));
}

}  // namespace valcor
