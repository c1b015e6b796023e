#pragma once
// Pictures to and from SDL surfaces, SVG rasterising at an exact size, and a good-quality resize.
// Every surface made here is SDL_PIXELFORMAT_RGBA32 (bytes R, G, B, A), straight alpha.
#include <string>

#include "platform/picture.h"
#include "platform/sdl/sdl_handles.h"

namespace valcor::sdl {

// Decodes PNG/JPEG bytes, SVG text at its natural size, or copies raw pixels; null when undecodable.
SurfacePtr decode(const Picture& picture);
// The SVG drawn at exactly width x height: rasterised at that size, so edges stay crisp.
SurfacePtr rasterize_svg(const std::string& svg_text, int width, int height);
// The part `part` (in pixels of the whole) of the SVG drawn at width x height: only that part is
// rasterised, so a picture far larger than the screen costs no more than the screen.
SurfacePtr rasterize_svg_part(const std::string& svg_text, int width, int height, const SDL_Rect& part);
// The picture at exactly width x height, whatever its kind.
SurfacePtr render_at(const Picture& picture, int width, int height);
// Resampled to width x height: a tent filter widened when shrinking, so reductions average
// rather than skip pixels; colours are weighted by alpha so transparent edges do not darken.
SurfacePtr resize(SDL_Surface& source, int width, int height);

SurfacePtr to_rgba(SDL_Surface& surface);
PicturePtr to_picture(SDL_Surface& surface);
SurfacePtr from_pixels(const Picture& pixels);

// PNG or JPEG bytes of an RGBA pixel picture ("" on failure).
std::string encode(const Picture& pixels, bool jpeg, int quality);

}  // namespace valcor::sdl
