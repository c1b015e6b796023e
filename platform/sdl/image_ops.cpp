/*
 * Turns pictures into 32-bit RGBA surfaces and back: it decodes images, rasterises SVG drawings
 * whole or in part, resamples to a given size, and encodes PNG or JPEG into a string. Encoded
 * images go through SDL_image, and SVG text takes one loader whether it is wanted at its own size,
 * fitted to a size or cropped. Where the loader's result misses the requested size, the resampler
 * makes up the difference. Results are passed on as owning surface handles, and a failed step
 * comes back as a null pointer or an empty string, so callers check before use.
 */
#include "platform/sdl/image_ops.h"

#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <regex>
#include <vector>

namespace valcor::sdl {

namespace {

// The stream reads straight from the string's own memory without copying it, so the string must
// outlive the stream and stay unmodified while it is open.
SDL_RWops* read_from(const std::string& bytes) { return SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size())); }

SurfacePtr load_svg(const std::string& svg_text, int width, int height);

SurfacePtr blank(int width, int height) {
    return SurfacePtr(SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32));
}

// For each output pixel along one axis, the first input pixel and the weights from there on.
struct Tap {
    // Input pixels from here on are covered without gaps, so weights[k] belongs to input pixel
    // first + k.
    int first = 0;
    std::vector<float> weights;
};

// Builds a triangle filter per output pixel. Shrinking widens the triangle to the scale so that no
// input pixel is skipped; enlarging keeps radius 1, which is linear interpolation. For in = 4, out
// = 2 the scale and radius are 2; output 0 has its centre at 0.5 and takes inputs 0 to 2 with
// weights 0.75, 0.75 and 0.25, which divided by 1.75 become 3/7, 3/7 and 1/7.
std::vector<Tap> taps_for(int in, int out) {
    std::vector<Tap> taps(out);
    const double scale = static_cast<double>(in) / out;
    const double radius = std::max(1.0, scale);
    for (int o = 0; o < out; ++o) {
        // Pixel centres lie at half positions, hence the two 0.5 shifts: without them the result
        // would drift toward one side.
        const double centre = (o + 0.5) * scale - 0.5;
        const int first = std::max(0, static_cast<int>(std::floor(centre - radius)) + 1);
        const int last = std::min(in - 1, static_cast<int>(std::ceil(centre + radius)) - 1);
        Tap& tap = taps[o];
        tap.first = first;
        double total = 0;
        for (int i = first; i <= last; ++i) {
            const double w = std::max(0.0, 1.0 - std::abs(i - centre) / radius);
            tap.weights.push_back(static_cast<float>(w));
            total += w;
        }
        // Keeps the division below away from zero by falling back to the nearest input pixel
        // alone.
        if (tap.weights.empty() || total <= 0) {
            tap.first = std::clamp(static_cast<int>(std::lround(centre)), 0, in - 1);
            tap.weights.assign(1, 1.0f);
            total = 1;
        }
        // Weights must add up to 1, also at the borders where part of the triangle is cut off;
        // otherwise edges would come out darker or more transparent.
        for (float& w : tap.weights) w = static_cast<float>(w / total);
    }
    return taps;
}

// SDL_RWops that appends whatever is written to a string.
SDL_RWops* string_writer(std::string& out) {
    SDL_RWops* rw = SDL_AllocRW();
    if (!rw) return nullptr;
    rw->type = SDL_RWOPS_UNKNOWN;
    // Only the address is held: the string must outlive the stream, and closing the stream frees
    // the stream but leaves the string with its contents.
    rw->hidden.unknown.data1 = &out;
    rw->size = [](SDL_RWops* self) -> Sint64 { return static_cast<std::string*>(self->hidden.unknown.data1)->size(); };
    rw->seek = [](SDL_RWops* self, Sint64, int whence) -> Sint64 {
        // The encoders only ask where they are; writing always appends.
        auto* text = static_cast<std::string*>(self->hidden.unknown.data1);
        return whence == RW_SEEK_CUR || whence == RW_SEEK_END ? static_cast<Sint64>(text->size()) : -1;
    };
    rw->read = [](SDL_RWops*, void*, size_t, size_t) -> size_t { return 0; };
    rw->write = [](SDL_RWops* self, const void* data, size_t size, size_t count) -> size_t {
        static_cast<std::string*>(self->hidden.unknown.data1)->append(static_cast<const char*>(data), size * count);
        // SDL expects the number of objects written here, not the number of bytes.
        return count;
    };
    rw->close = [](SDL_RWops* self) -> int {
        SDL_FreeRW(self);
        return 0;
    };
    return rw;
}

}  // namespace

SurfacePtr to_rgba(SDL_Surface& surface) {
    return SurfacePtr(SDL_ConvertSurfaceFormat(&surface, SDL_PIXELFORMAT_RGBA32, 0));
}

PicturePtr to_picture(SDL_Surface& surface) {
    SurfacePtr converted;
    SDL_Surface* rgba = &surface;
    if (surface.format->format != SDL_PIXELFORMAT_RGBA32) {
        converted = to_rgba(surface);
        if (!converted) return nullptr;
        rgba = converted.get();
    }
    const int w = rgba->w, h = rgba->h;
    // The picture's rows are tightly packed, while a surface's pitch may be larger than w * 4, so
    // rows are copied one at a time.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(w) * h * 4);
    SDL_LockSurface(rgba);
    for (int y = 0; y < h; ++y)
        std::memcpy(bytes.data() + static_cast<std::size_t>(y) * w * 4, static_cast<std::uint8_t*>(rgba->pixels) + y * rgba->pitch,
                    static_cast<std::size_t>(w) * 4);
    SDL_UnlockSurface(rgba);
    return Picture::pixels(w, h, std::move(bytes));
}

SurfacePtr from_pixels(const Picture& pixels) {
    const int w = pixels.width(), h = pixels.height();
    // Refuses a buffer too short for its stated size, since the row copies below would read past
    // its end. The product is computed in std::size_t so that large sizes don't overflow int.
    if (w <= 0 || h <= 0 || pixels.rgba().size() < static_cast<std::size_t>(w) * h * 4) return nullptr;
    SurfacePtr surface = blank(w, h);
    if (!surface) return nullptr;
    for (int y = 0; y < h; ++y)
        std::memcpy(static_cast<std::uint8_t*>(surface->pixels) + y * surface->pitch,
                    pixels.rgba().data() + static_cast<std::size_t>(y) * w * 4, static_cast<std::size_t>(w) * 4);
    return surface;
}

SurfacePtr decode(const Picture& picture) {
    switch (picture.kind()) {
        case Picture::Kind::Pixels: return from_pixels(picture);
        case Picture::Kind::Svg: {
            // Zero for both sizes asks for the drawing at its own size.
            return load_svg(picture.data(), 0, 0);
        }
        case Picture::Kind::Encoded: {
            // The 1 hands the stream to SDL_image, which closes it whether or not loading
            // succeeds.
            SurfacePtr loaded(IMG_Load_RW(read_from(picture.data()), 1));
            if (!loaded) return nullptr;
            return to_rgba(*loaded);
        }
    }
    return nullptr;
}

namespace {
SurfacePtr load_svg(const std::string& svg_text, int width, int height) {
    SDL_RWops* source = read_from(svg_text);
    if (!source) return nullptr;
    SurfacePtr drawn(IMG_LoadSizedSVG_RW(source, width, height));
    // Unlike IMG_Load_RW above, this loader leaves the stream open, so it is closed here, on
    // failure too.
    SDL_RWclose(source);
    return drawn ? to_rgba(*drawn) : nullptr;
}
}  // namespace

SurfacePtr rasterize_svg(const std::string& svg_text, int width, int height) {
    if (width <= 0 || height <= 0) return nullptr;
    // SDL_image keeps the drawing's aspect and fits it inside the size asked for. When that
    // leaves one axis short, the picture is stretched: rasterise it again at the larger scale
    // and resample only the other axis.
    SurfacePtr drawn = load_svg(svg_text, width, height);
    if (!drawn) return nullptr;
    // One pixel of slack lets rounding in the fit pass without a second rasterisation; the resize
    // at the end settles it. For example, a 100 x 50 drawing asked for at 200 x 200 first comes
    // out 200 x 100, is drawn again by height as 400 x 200, and is then squeezed across to 200 x
    // 200.
    if (drawn->w < width - 1) {
        drawn = load_svg(svg_text, width, 0);
    } else if (drawn->h < height - 1) {
        drawn = load_svg(svg_text, 0, height);
    }
    if (!drawn) return nullptr;
    if (drawn->w == width && drawn->h == height) return drawn;
    return resize(*drawn, width, height);
}

namespace {

struct ViewBox {
    double x = 0, y = 0, w = 0, h = 0;
};

// The drawing's own coordinates: its viewBox, else its width and height in pixels.
std::optional<ViewBox> view_box(const std::string& root_tag) {
    static const std::regex box_attr(R"(\sviewBox\s*=\s*["']\s*([-+.eE0-9]+)[\s,]+([-+.eE0-9]+)[\s,]+([-+.eE0-9]+)[\s,]+([-+.eE0-9]+)\s*["'])");
    static const std::regex width_attr(R"(\swidth\s*=\s*["']\s*([.0-9]+)\s*(px)?\s*["'])");
    static const std::regex height_attr(R"(\sheight\s*=\s*["']\s*([.0-9]+)\s*(px)?\s*["'])");
    std::smatch m;
    ViewBox box;
    if (std::regex_search(root_tag, m, box_attr)) {
        box = {std::atof(m[1].str().c_str()), std::atof(m[2].str().c_str()), std::atof(m[3].str().c_str()),
               std::atof(m[4].str().c_str())};
    } else {
        std::smatch h;
        if (!std::regex_search(root_tag, m, width_attr) || !std::regex_search(root_tag, h, height_attr)) return std::nullopt;
        box.w = std::atof(m[1].str().c_str());
        box.h = std::atof(h[1].str().c_str());
    }
    if (box.w <= 0 || box.h <= 0) return std::nullopt;
    return box;
}

// The same drawing with its root element showing only `part` of the whole at `width` x `height`.
std::optional<std::string> cropped_svg(const std::string& svg_text, int width, int height, const SDL_Rect& part) {
    const std::size_t start = svg_text.find("<svg");
    const std::size_t end = start == std::string::npos ? start : svg_text.find('>', start);
    // Also covers a missing "<svg", as end then holds npos as well.
    if (end == std::string::npos) return std::nullopt;
    std::string tag = svg_text.substr(start, end - start);
    const auto box = view_box(tag);
    if (!box) return std::nullopt;
    static const std::regex sizing(R"(\s(width|height|viewBox|preserveAspectRatio)\s*=\s*("[^"]*"|'[^']*'))");
    // The old sizing attributes must go first, because an XML element may not carry the same
    // attribute twice. The leading whitespace in the pattern keeps names like stroke-width intact.
    tag = std::regex_replace(tag, sizing, "");
    // Drawing units per output pixel on each axis. With viewBox 0 0 100 50 at 200 x 100 both are
    // 0.5, so the part at 50, 20 of size 40 x 30 gets viewBox 25 10 20 15.
    const double sx = box->w / width, sy = box->h / height;
    char attributes[256];
    std::snprintf(attributes, sizeof attributes, R"( width="%d" height="%d" viewBox="%.6f %.6f %.6f %.6f" preserveAspectRatio="none")",
                  part.w, part.h, box->x + part.x * sx, box->y + part.y * sy, part.w * sx, part.h * sy);
    // The tag was cut just before its '>', so a self-closing root ends in '/', which has to come
    // after the new attributes.
    const bool self_closing = !tag.empty() && tag.back() == '/';
    if (self_closing) tag.pop_back();
    return svg_text.substr(0, start) + tag + attributes + (self_closing ? "/" : "") + svg_text.substr(end);
}

}  // namespace

SurfacePtr rasterize_svg_part(const std::string& svg_text, int width, int height, const SDL_Rect& part) {
    if (width <= 0 || height <= 0 || part.w <= 0 || part.h <= 0) return nullptr;
    if (const auto cropped = cropped_svg(svg_text, width, height, part)) {
        SurfacePtr drawn = load_svg(*cropped, part.w, part.h);
        // Any other size would not line up with the requested part, so it falls through to the
        // slower route.
        if (drawn && drawn->w == part.w && drawn->h == part.h) return drawn;
    }
    // A drawing whose size cannot be read: the whole, then the part cut from it.
    SurfacePtr whole = rasterize_svg(svg_text, width, height);
    SurfacePtr cut = whole ? blank(part.w, part.h) : nullptr;
    if (!cut) return nullptr;
    // Copies colour and alpha as they are; blending would mix half-transparent pixels with the
    // blank surface.
    SDL_SetSurfaceBlendMode(whole.get(), SDL_BLENDMODE_NONE);
    SDL_Rect from = part;
    SDL_BlitSurface(whole.get(), &from, cut.get(), nullptr);
    return cut;
}

SurfacePtr resize(SDL_Surface& source, int width, int height) {
    if (width <= 0 || height <= 0) return nullptr;
    SurfacePtr converted;
    SDL_Surface* in = &source;
    if (source.format->format != SDL_PIXELFORMAT_RGBA32) {
        converted = to_rgba(source);
        if (!converted) return nullptr;
        in = converted.get();
    }
    const int iw = in->w, ih = in->h;
    // Must come before the taps are built, which clamp to in - 1 and need at least one input
    // pixel.
    if (iw <= 0 || ih <= 0) return nullptr;
    const auto xs = taps_for(iw, width);
    const auto ys = taps_for(ih, height);

    // Horizontal pass into premultiplied floats, then vertical pass into bytes.
    std::vector<float> rows(static_cast<std::size_t>(width) * ih * 4);
    SDL_LockSurface(in);
    for (int y = 0; y < ih; ++y) {
        const auto* line = static_cast<const std::uint8_t*>(in->pixels) + y * in->pitch;
        float* out = rows.data() + static_cast<std::size_t>(y) * width * 4;
        for (int x = 0; x < width; ++x) {
            float r = 0, g = 0, b = 0, a = 0;
            const Tap& tap = xs[x];
            for (std::size_t k = 0; k < tap.weights.size(); ++k) {
                const std::uint8_t* p = line + (tap.first + k) * 4;
                // Colours are weighted by alpha so that the hidden colour of transparent pixels
                // doesn't bleed into edges. An even mix of opaque red and transparent black sums
                // to alpha 127.5 and, after the division below, still gives red 255, with alpha
                // stored as 128.
                const float wa = tap.weights[k] * p[3];
                r += wa * p[0];
                g += wa * p[1];
                b += wa * p[2];
                a += wa;
            }
            out[x * 4 + 0] = r;
            out[x * 4 + 1] = g;
            out[x * 4 + 2] = b;
            out[x * 4 + 3] = a;
        }
    }
    SDL_UnlockSurface(in);

    SurfacePtr result = blank(width, height);
    if (!result) return nullptr;
    for (int y = 0; y < height; ++y) {
        auto* line = static_cast<std::uint8_t*>(result->pixels) + y * result->pitch;
        const Tap& tap = ys[y];
        for (int x = 0; x < width; ++x) {
            float r = 0, g = 0, b = 0, a = 0;
            for (std::size_t k = 0; k < tap.weights.size(); ++k) {
                const float* p = rows.data() + ((tap.first + k) * width + x) * 4;
                const float w = tap.weights[k];
                r += w * p[0];
                g += w * p[1];
                b += w * p[2];
                a += w * p[3];
            }
            std::uint8_t* q = line + x * 4;
            // Nearly transparent pixels are cleared, which also keeps the divisions by a away from
            // zero.
            if (a <= 0.5f) {
                q[0] = q[1] = q[2] = q[3] = 0;
                continue;
            }
            q[0] = static_cast<std::uint8_t>(std::clamp(r / a + 0.5f, 0.0f, 255.0f));
            q[1] = static_cast<std::uint8_t>(std::clamp(g / a + 0.5f, 0.0f, 255.0f));
            q[2] = static_cast<std::uint8_t>(std::clamp(b / a + 0.5f, 0.0f, 255.0f));
            q[3] = static_cast<std::uint8_t>(std::clamp(a + 0.5f, 0.0f, 255.0f));
        }
    }
    return result;
}

SurfacePtr render_at(const Picture& picture, int width, int height) {
    if (width <= 0 || height <= 0) return nullptr;
    // Vector drawings are rasterised at the final size, which stays sharper than scaling a
    // finished bitmap.
    if (picture.kind() == Picture::Kind::Svg) return rasterize_svg(picture.data(), width, height);
    SurfacePtr decoded = decode(picture);
    if (!decoded) return nullptr;
    if (decoded->w == width && decoded->h == height) return decoded;
    return resize(*decoded, width, height);
}

std::string encode(const Picture& pixels, bool jpeg, int quality) {
    SurfacePtr surface = pixels.kind() == Picture::Kind::Pixels ? from_pixels(pixels) : decode(pixels);
    if (!surface) return {};
    std::string out;
    SDL_RWops* sink = string_writer(out);
    if (!sink) return {};
    // The 1 makes the encoder close the sink, which frees it; quality matters to JPEG alone.
    const int status = jpeg ? IMG_SaveJPG_RW(surface.get(), sink, 1, std::clamp(quality, 1, 100))
                            : IMG_SavePNG_RW(surface.get(), sink, 1);
    // On failure the bytes already written are dropped, so a caller never gets half an image.
    return status == 0 ? out : std::string();
}

}  // namespace valcor::sdl
