#!/usr/bin/env bash
# Builds the game for the browser with Debian's emscripten into build/web/: the page, the module,
# its assets and the font. Configures once into build/web-cmake/; later runs rebuild what changed.
set -euo pipefail
cd "$(dirname "$0")/.."
# Debian's em++ runs its JavaScript optimiser on node, which finds Debian's node modules here.
export NODE_PATH=/usr/share/nodejs
if [ ! -f build/web-cmake/build.ninja ]; then
  emcmake cmake -S . -B build/web-cmake -G Ninja -DCMAKE_BUILD_TYPE=Release -DVALCOR_ASSETS_DIR=/assets "$@" >/dev/null
fi
cmake --build build/web-cmake -j "${VALCOR_BUILD_JOBS:-6}" --target valcor
mkdir -p build/web/fonts
# Only what changed is copied, so an unchanged build leaves the files (and their dates) alone.
copy() { cmp -s "$1" "$2" || cp "$1" "$2"; }
for file in valcor.js valcor.wasm valcor.data; do copy "build/web-cmake/$file" "build/web/$file"; done
for file in platform/web/page/*; do
  name="$(basename "$file")"
  # The page's own script is linked into valcor.js.
  case "$name" in valcor-page.js | valcor-library.js) continue ;; esac
  copy "$file" "build/web/$name"
done
for face in DejaVuSans DejaVuSans-Bold; do copy "/usr/share/fonts/truetype/dejavu/$face.ttf" "build/web/fonts/$face.ttf"; done
# Last, once every other file is in place: the icons and the service worker's list of this build.
scripts/web-app-files.sh build/web
