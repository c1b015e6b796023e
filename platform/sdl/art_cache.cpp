/*
 * Pictures go from memory to one file per key and come back as surfaces, with the file's header
 * checked against the key before its pixels are used. Storing can be immediate or queued; queued
 * pictures can already be loaded and reach the disk when the queue is flushed or the cache is
 * destroyed. Before a write, the running total of bytes on disk is compared with the bound and old
 * files are deleted if needed. Failures on the way surface as a miss or a picture not kept,
 * without an error to the caller.
 */
#include "platform/sdl/art_cache.h"

#include <SDL_image.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/sdl/private_dir.h"

namespace valcor::sdl {

namespace {

namespace fs = std::filesystem;

// A header before the rows of pixels, so a file of another kind or size is never shown.
struct Header {
    // The struct goes to disk as raw bytes, so a change to its fields or their order needs a new
    // magic, or files already stored would be read with the wrong layout.
    char magic[8] = {'V', 'A', 'R', 'T', '0', '0', '0', '1'};
    std::uint64_t content = 0;
    std::uint64_t content_bytes = 0;
    std::int32_t width = 0, height = 0;
};

bool same_magic(const Header& h) { return std::memcmp(h.magic, Header{}.magic, sizeof h.magic) == 0; }

// Shared by all caches of the process, so two writers never pick the same partial name; the
// process id in that name separates concurrent runs.
std::atomic<unsigned> partial_serial{0};

}  // namespace

ArtCache::ArtCache(std::string dir, std::size_t max_bytes) : dir_(std::move(dir)), max_bytes_(max_bytes) {}

ArtCache::~ArtCache() { store_waiting(); }

void ArtCache::store_later(const Key& key, SurfacePtr pixels) {
    if (pixels && usable_ && !dir_.empty()) waiting_.emplace_back(key, std::move(pixels));
}

// The queue is emptied even where a store failed, so a picture gets one attempt.
void ArtCache::store_waiting() {
    for (auto& [key, pixels] : waiting_) store(key, *pixels);
    waiting_.clear();
}

std::string ArtCache::path_of(const Key& key) const {
    // The rasteriser's version is part of the name: a new one draws afresh.
    char name[160];
    // The digest is in the name but content_bytes is not: two contents with one digest share a
    // path, the header check turns the wrong one into a miss, and the next store replaces it.
    std::snprintf(name, sizeof name, "/%016llx-%dx%d-%d.%d.%dx%d-i%d.%d.%d.art",
                  static_cast<unsigned long long>(key.content), key.width, key.height, key.part.x, key.part.y,
                  key.part.w, key.part.h, SDL_IMAGE_MAJOR_VERSION, SDL_IMAGE_MINOR_VERSION, SDL_IMAGE_PATCHLEVEL);
    return dir_ + name;
}

SurfacePtr ArtCache::load(const Key& key) const {
    if (!usable_ || dir_.empty()) return nullptr;
    // The caller gets a duplicate, since the queued surface must stay intact until it is written.
    for (const auto& [waiting, pixels] : waiting_)
        if (waiting.content == key.content && waiting.content_bytes == key.content_bytes && waiting.width == key.width &&
            waiting.height == key.height && SDL_RectEquals(&waiting.part, &key.part))
            return SurfacePtr(SDL_DuplicateSurface(pixels.get()));
    std::ifstream in(path_of(key), std::ios::binary);
    if (!in) return nullptr;
    Header header;
    if (!in.read(reinterpret_cast<char*>(&header), sizeof header) || !same_magic(header) ||
        header.content != key.content || header.content_bytes != key.content_bytes)
        return nullptr;
    // A part without a size means the whole picture: a 200x300 key with an all-zero part expects
    // 200x300, with a 50x60 part 50x60.
    const int w = key.part.w > 0 ? key.part.w : key.width, h = key.part.h > 0 ? key.part.h : key.height;
    if (header.width != w || header.height != h || w <= 0 || h <= 0) return nullptr;
    SurfacePtr surface(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32));
    if (!surface) return nullptr;
    const std::size_t row = static_cast<std::size_t>(w) * 4;
    auto* pixels = static_cast<char*>(surface->pixels);
    // Rows are packed in the file, while the surface's pitch may be wider than w * 4, so each is
    // placed separately.
    for (int y = 0; y < h; ++y)
        if (!in.read(pixels + static_cast<std::size_t>(y) * surface->pitch, static_cast<std::streamsize>(row)))
            return nullptr;
    return surface;
}

void ArtCache::store(const Key& key, SDL_Surface& pixels) {
    // The header records no pixel format, and load assumes RGBA32, so nothing else may be written.
    if (!usable_ || dir_.empty() || pixels.format->format != SDL_PIXELFORMAT_RGBA32) return;
    if (!make_private_dir(dir_)) {
        // Never set back, so loads and queueing stop too for the life of this object.
        usable_ = false;
        return;
    }
    const std::size_t row = static_cast<std::size_t>(pixels.w) * 4;
    const std::size_t bytes = sizeof(Header) + row * pixels.h;
    // make_room trims to three quarters, so a file of up to a quarter is sure not to need the
    // whole folder; with the default 96 MiB the limit is 24 MiB.
    if (bytes > max_bytes_ / 4) return;
    make_room(bytes);
    Header header;
    header.content = key.content;
    header.content_bytes = key.content_bytes;
    header.width = pixels.w;
    header.height = pixels.h;
    // Written beside it and renamed, so another run never reads half a file.
    const std::string path = path_of(key);
    const std::string partial = path + "." + std::to_string(getpid()) + "." + std::to_string(partial_serial++);
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        if (!out) return;
        out.write(reinterpret_cast<const char*>(&header), sizeof header);
        const auto* rows = static_cast<const char*>(pixels.pixels);
        for (int y = 0; y < pixels.h; ++y)
            out.write(rows + static_cast<std::size_t>(y) * pixels.pitch, static_cast<std::streamsize>(row));
        if (!out) {
            out.close();
            std::remove(partial.c_str());
            return;
        }
    }
    if (std::rename(partial.c_str(), path.c_str()) != 0) {
        std::remove(partial.c_str());
        return;
    }
    bytes_ += bytes;
}

void ArtCache::make_room(std::size_t bytes) {
    std::error_code error;
    // The folder is scanned once, then the total is kept by adding each stored file; files from
    // other runs enter it at the next full scan below.
    if (!counted_) {
        counted_ = true;
        for (const auto& entry : fs::directory_iterator(dir_, error))
            if (entry.is_regular_file(error)) bytes_ += entry.file_size(error);
    }
    if (bytes_ + bytes <= max_bytes_) return;
    struct File {
        fs::path path;
        fs::file_time_type written;
        std::uintmax_t bytes;
    };
    std::vector<File> files;
    for (const auto& entry : fs::directory_iterator(dir_, error))
        if (entry.is_regular_file(error)) files.push_back({entry.path(), entry.last_write_time(error), entry.file_size(error)});
    // Loading does not touch the write time, so age counts from storing, not from last use.
    std::sort(files.begin(), files.end(), [](const File& a, const File& b) { return a.written < b.written; });
    bytes_ = 0;
    for (const File& f : files) bytes_ += f.bytes;
    // Down to three quarters, so the next few pictures do not each scan the folder again.
    for (const File& f : files) {
        if (bytes_ + bytes <= max_bytes_ / 4 * 3) break;
        // The total drops only for files really removed, and the min keeps the unsigned
        // subtraction from wrapping.
        if (fs::remove(f.path, error)) bytes_ -= std::min<std::size_t>(bytes_, f.bytes);
    }
}

}  // namespace valcor::sdl
