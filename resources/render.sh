#!/usr/bin/env bash
# Renders the committed PNGs from the SVG drawings (needs rsvg-convert, package librsvg2-bin). Run it
# after changing a drawing and commit the results: the build itself needs no SVG renderer.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
# The sizes are the build's list, RAVLEN_ICON_SIZES in the top CMakeLists.txt.
read -ra sizes < <(sed -n 's/^set(RAVLEN_ICON_SIZES \(.*\))$/\1/p' ../CMakeLists.txt) || true
[ ${#sizes[@]} -gt 0 ] || { echo "render.sh: no RAVLEN_ICON_SIZES in ../CMakeLists.txt" >&2; exit 1; }
for size in "${sizes[@]}"; do
    rsvg-convert -w "$size" -h "$size" ravlen.svg -o "icons/ravlen-$size.png"
done
for picture in user key; do
    rsvg-convert -w 32 -h 32 "$picture.svg" -o "images/$picture.png"
    rsvg-convert -w 64 -h 64 "$picture.svg" -o "images/$picture@2x.png"
done
