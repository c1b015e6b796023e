#!/usr/bin/env bash
# The installable app's files in a built web folder (default build/web): the icons, drawn from the
# logo's fan of cards with rsvg-convert, and sw-build.js, which names this build (a hash of every file)
# and the files the service worker keeps for offline play. Run after everything else is in the folder.
set -euo pipefail
cd "$(dirname "$0")/.."
web="${1:-build/web}"
logo=assets/ui/logo.svg
mkdir -p "$web/icons"

# The logo is one <svg> line: its fan of three cards (the groups), then the letters (paths after the
# last group, left out here), drawn on the table's green.
icon_svg() {  # side, inset of the cards
  local side="$1" inset="$2" inner
  inner="$(sed -e 's/^<svg[^>]*>//' -e 's/\(.*<\/g>\).*/\1/' "$logo")"
  printf '<svg xmlns="http://www.w3.org/2000/svg" width="%s" height="%s" viewBox="0 0 %s %s">' "$side" "$side" "$side" "$side"
  printf '<rect width="%s" height="%s" fill="#125c38"/>' "$side" "$side"
  printf '<svg x="%s" y="%s" width="%s" height="%s" viewBox="0 -13.5 183 183">%s</svg></svg>\n' \
    "$inset" "$inset" "$((side - 2 * inset))" "$((side - 2 * inset))" "$inner"
}
render() {  # output, side, inset
  if [ ! -f "$1" ] || [ "$logo" -nt "$1" ] || [ "$0" -nt "$1" ]; then
    icon_svg "$2" "$3" | rsvg-convert -w "$2" -h "$2" -o "$1.tmp" && mv "$1.tmp" "$1"
  fi
}
render "$web/icons/icon-192.png" 192 16
render "$web/icons/icon-512.png" 512 40
# Launchers may crop a maskable icon to a circle: the cards stay inside its middle 80 %.
render "$web/icons/icon-maskable-512.png" 512 96

# The build's name changes with any file, so the browser fetches the new build and only then drops
# the old one.
files="$(cd "$web" && find . -type f ! -name sw.js ! -name sw-build.js ! -name '*.tmp' | sed 's|^\./||' | LC_ALL=C sort)"
version="$(cd "$web" && printf '%s\n' "$files" | xargs -d '\n' md5sum | md5sum | cut -c1-16)"
{
  echo "// Written by scripts/web-app-files.sh: this build's name and the files kept for offline play."
  echo "self.valcorBuild = {"
  echo "  version: '$version',"
  echo "  files: ["
  printf '%s\n' "$files" | sed "s/.*/    '&',/"
  echo "  ],"
  echo "};"
} >"$web/sw-build.js.tmp"
# Rewritten only when it changes, so an unchanged build keeps its date.
if cmp -s "$web/sw-build.js.tmp" "$web/sw-build.js"; then rm "$web/sw-build.js.tmp"; else mv "$web/sw-build.js.tmp" "$web/sw-build.js"; fi
