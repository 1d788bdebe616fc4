#!/usr/bin/env bash
# Draws the three images the window uses into resources/images with ImageMagick, from nothing but
# fixed noise seeds and the bundled typeface. Running it again writes the same bytes: the seeds are
# fixed and the PNG files carry no time stamps.
#
#   knob_alu.png        768 x 768   spun-aluminium knob cap seen from above, a full disc
#   title_quorvane.png  1074 x 494  the product's title; the window shows the top 74 %
#   zelvorn_light.png   801 x 216   the maker's logo, light, for a dark background
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out="$root/resources/images"
bold="$root/resources/fonts/Inter-Bold.otf"
regular="$root/resources/fonts/Inter-Regular.otf"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"

# Pinned so that the same ImageMagick gives the same pixels on any machine.
export MAGICK_THREAD_LIMIT=1
im() { convert "$@"; }
# Metadata that would change from run to run stays out of the files.
png_out=(-strip -define png:exclude-chunks=date,time +set date:create +set date:modify)

# --- knob cap -------------------------------------------------------------------------------
# The texture is built on an unrolled strip (x: angle, y: radius) and wrapped into a disc, so
# rows of noise become the concentric rings of spun metal and an x-periodic light becomes the
# cross-shaped sheen that such a cap shows under one lamp.
size=768
half=$((size / 2))

# Rings: one noisy column stretched along the angle, plus finer grain blurred along the rings.
im -size 1x${half} xc:gray58 -seed 11 -attenuate 0.35 +noise Gaussian \
   -scale 2048x${half}! "$work/rings.png"
im -size 2048x${half} xc:gray50 -seed 23 -attenuate 0.9 +noise Gaussian \
   -virtual-pixel tile -motion-blur 0x40+0 -colorspace Gray "$work/grain.png"
im "$work/rings.png" "$work/grain.png" -compose SoftLight -composite "$work/texture.png"

# Sheen: four soft highlights around the cap, strongest at upper left and lower right.
im -size 2048x${half} xc: -colorspace Gray \
   -fx "0.56 + 0.22*cos(4*pi*i/w - 0.6) + 0.06*cos(2*pi*i/w - 0.3)" "$work/sheen.png"
im "$work/texture.png" "$work/sheen.png" -compose Overlay -composite "$work/strip.png"

im "$work/strip.png" -virtual-pixel edge \
   -define distort:viewport=${size}x${size}-${half}-${half} +distort Polar ${half} +repage \
   "$work/disc.png"

# A faint bevel: darker towards the rim, with a thin bright edge just inside it.
im -size ${size}x${size} radial-gradient:white-gray72 "$work/falloff.png"
im "$work/disc.png" "$work/falloff.png" -compose Multiply -composite "$work/shaded.png"
im -size $((size * 2))x$((size * 2)) xc:none -fill none -stroke 'rgba(255,255,255,0.35)' -strokewidth 6 \
   -draw "circle $size,$size $size,14" -resize ${size}x${size} "$work/rim.png"

# Antialiased disc mask, drawn at twice the size and reduced.
im -size $((size * 2))x$((size * 2)) xc:black -fill white -draw "circle $size,$size $size,2" \
   -resize ${size}x${size} "$work/mask.png"

im "$work/shaded.png" -colorspace sRGB -type TrueColor "$work/rim.png" -compose Over -composite \
   "$work/mask.png" -alpha off -compose CopyOpacity -composite \
   -depth 8 "${png_out[@]}" "PNG32:$out/knob_alu.png"

# --- title ----------------------------------------------------------------------------------
# The word mark in the top 74 % (what the window shows), a rising swell under it, and a tag line
# in the strip below for larger uses.
tw=1074
th=494
# Text fill: the gradient clipped to the letters.
im -size ${tw}x${th} xc:none -font "$bold" -pointsize 212 -kerning -4 -fill white \
   -gravity North -annotate +0+22 'Quorvane' "$work/title_mask.png"
im -size ${tw}x${th} gradient:'#f3f0e8-#a7a398' "$work/title_fill.png"
im "$work/title_fill.png" "$work/title_mask.png" -compose CopyOpacity -composite "$work/title_text.png"

# The swell: an exponential rise from silence into a dot, in the window's blue. Drawn as short
# round-capped lines: this ImageMagick strokes a polyline as if it were closed.
swell_lines=$(awk 'BEGIN {
  for (k = 0; k < 64; ++k) {
    t0 = k / 64; t1 = (k + 1) / 64
    printf "stroke-linecap round line %.2f,%.2f %.2f,%.2f ", 110 + t0 * 830, 348 - t0 * t0 * 84, 110 + t1 * 830, 348 - t1 * t1 * 84
  }
}')
im -size ${tw}x${th} xc:none -fill none -stroke '#3f93d6' -strokewidth 7 \
   -draw "$swell_lines" -fill '#74c3f8' -stroke none -draw "circle 940,264 940,251" "$work/swell.png"

im -size ${tw}x${th} xc:none -font "$regular" -pointsize 40 -kerning 9 -fill '#86837b' \
   -gravity North -annotate +0+400 'REVERSE  SWELL  INTO  THE  WORD' "$work/tag.png"

im "$work/title_text.png" "$work/swell.png" -compose Over -composite \
   "$work/tag.png" -compose Over -composite \
   -depth 8 "${png_out[@]}" "PNG32:$out/title_quorvane.png"

# --- maker logo -----------------------------------------------------------------------------
lw=801
lh=216
im -size ${lw}x${lh} xc:none \
   -fill none -stroke '#d8d5cc' -strokewidth 10 -draw "roundrectangle 18,28 178,188 34,34" \
   -fill '#d8d5cc' -stroke none -font "$bold" -pointsize 122 -gravity NorthWest -annotate +52+36 'Z' \
   -font "$bold" -pointsize 112 -kerning 4 -annotate +212+40 'ZELVORN' \
   -depth 8 "${png_out[@]}" "PNG32:$out/zelvorn_light.png"

echo "artwork written to $out"
