/*
 * Turns pictures into pixels, encoded bytes and temporary files, and passes links and text to the
 * desktop through SDL. Drawing, decoding and encoding are left to helper functions; the temporary
 * files share one directory, fixed at construction. Failure comes back as null, an empty optional,
 * an empty string or false, except that a link that will not open is only logged.
 */
#include <SDL_image.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "platform/sdl/image_ops.h"
#include "platform/sdl/private_dir.h"
#include "platform/sdl/sdl_app.h"

namespace valcor::sdl {

namespace {

// An empty XDG_CACHE_HOME counts as unset. The user id keeps users apart in the shared /tmp: user
// 1000 gets /tmp/valcor-cache-1000.
std::string default_temp_dir() {
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && *cache) return std::string(cache) + "/valcor";
    return "/tmp/valcor-cache-" + std::to_string(getuid());
}

// The name is appended to the directory as it is, so a slash or ".." could lead out of it, and
// rename() would stop reading at a NUL.
bool plain_file_name(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

}  // namespace

SdlPictureCodec::SdlPictureCodec(std::string temp_dir)
    : temp_dir_(temp_dir.empty() ? default_temp_dir() : std::move(temp_dir)) {}

PicturePtr SdlPictureCodec::render(const Picture& picture, int width, int height) {
    SurfacePtr drawn = render_at(picture, width, height);
    return drawn ? to_picture(*drawn) : nullptr;
}

std::optional<std::pair<int, int>> SdlPictureCodec::natural_size(const Picture& picture) {
    // Raw pixels already carry their size; other kinds cost a full decode here.
    if (picture.kind() == Picture::Kind::Pixels) {
        if (picture.width() <= 0 || picture.height() <= 0) return std::nullopt;
        return std::make_pair(picture.width(), picture.height());
    }
    SurfacePtr decoded = decode(picture);
    if (!decoded) return std::nullopt;
    return std::make_pair(decoded->w, decoded->h);
}

std::string SdlPictureCodec::encode_png(const Picture& pixels) { return encode(pixels, false, 0); }

std::string SdlPictureCodec::encode_jpeg(const Picture& pixels, int quality) { return encode(pixels, true, quality); }

std::string SdlPictureCodec::write_temp_file(const std::string& name, const std::string& bytes) {
    if (!plain_file_name(name) || !make_private_dir(temp_dir_)) return {};
    const std::string path = temp_dir_ + "/" + name;
    // Write beside it and rename, so a reader never sees half a file.
    const std::string partial = path + ".part";
    {
        // Leaving this block closes the stream, so buffered bytes are written out before the
        // rename.
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        if (!out) return {};
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) return {};
    }
    // On POSIX this replaces an existing file of the same name in one step.
    if (std::rename(partial.c_str(), path.c_str()) != 0) {
        std::remove(partial.c_str());
        return {};
    }
    return path;
}

// A source, when set, is asked on each call and wins over the stored screen.
PicturePtr SdlPictureCodec::read_screen() { return screen_source_ ? screen_source_() : screen_; }

void SdlSystem::open_url(const std::string& url) {
    if (SDL_OpenURL(url.c_str()) != 0) SDL_Log("could not open %s: %s", url.c_str(), SDL_GetError());
}

bool SdlSystem::set_clipboard(const std::string& text) {
    // Headless runs have no video subsystem, and SDL's clipboard needs one.
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return false;
    return SDL_SetClipboardText(text.c_str()) == 0;
}

}  // namespace valcor::sdl
