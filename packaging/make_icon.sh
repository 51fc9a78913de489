#!/usr/bin/env bash
# Draws the window icon OrvandelKorvane.ico with ImageMagick: a gold shield
# with a cyan gem and crossed blades on the game's night-blue tile. The .ico
# holds a PNG image at 256 pixels (what the classic window loads on X11) and
# the usual smaller sizes. Run it again only to change the art; the result is
# committed.
set -euo pipefail
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

convert -size 256x256 xc:none \
  -fill '#080b28' -stroke '#4bdded' -strokewidth 6 -draw 'roundrectangle 8,8 247,247 40,40' \
  -stroke '#c9a227' -strokewidth 14 -draw 'line 52,60 204,212' -draw 'line 204,60 52,212' \
  -stroke '#7a5c10' -strokewidth 6 -fill '#ffdc59' \
  -draw 'path "M 128,36 L 200,62 L 196,142 Q 188,196 128,226 Q 68,196 60,142 L 56,62 Z"' \
  -stroke none -fill '#e0b532' \
  -draw 'path "M 128,50 L 188,72 L 184,140 Q 177,186 128,212 Z"' \
  -fill '#0f6e86' -stroke '#0a3f4f' -strokewidth 4 \
  -draw 'path "M 128,86 L 160,124 L 128,172 L 96,124 Z"' \
  -stroke none -fill '#4bdded' -draw 'path "M 128,92 L 152,124 L 128,124 L 104,124 Z"' \
  -fill '#e3fbff' -draw 'circle 120,112 124,112' \
  "$work/icon-256.png"
for size in 48 32 16; do
  convert "$work/icon-256.png" -resize ${size}x${size} "$work/icon-$size.png"
done
# ICO keeps the 256-pixel image as PNG and the small ones as bitmaps.
convert "$work/icon-256.png" "$work/icon-48.png" "$work/icon-32.png" "$work/icon-16.png" \
  -define png:exclude-chunks=date,time +set date:create +set date:modify OrvandelKorvane.ico
