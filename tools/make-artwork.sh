#!/usr/bin/env bash
# Draws the splash and About pictures (500 by 400, 24-bit) into resources/ with ImageMagick.
# The pictures are committed; run this again after changing the drawing below.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
out="$here/resources"
bold="DejaVu-Sans-Bold"
plain="DejaVu-Sans"

# A quill stroke over its nib: the product's mark, shared by both pictures.
mark() {
  local x=$1 y=$2 s=$3
  MARK=(-stroke '#ffffff' -strokewidth $((s / 14 + 1)) -fill none
    -draw "path 'M $x,$((y + s)) C $((x + s / 3)),$((y + s / 2)) $((x + s / 2)),$((y + s / 4)) $((x + s)),$y'"
    -stroke none -fill '#ffffff'
    -draw "path 'M $((x + s)),$y C $((x + s * 3 / 4)),$((y + s / 3)) $((x + s / 2)),$((y + s / 2)) $((x + s / 4)),$((y + s * 4 / 5)) C $((x + s / 2)),$((y + s / 3)) $((x + s * 3 / 4)),$((y + s / 8)) $((x + s)),$y Z'")
}

mark 205 40 90
convert -size 500x400 gradient:'#1d4f91-#0b2545' \
  -fill '#ffffff18' -draw 'circle 420,60 560,60' -fill '#ffffff10' -draw 'circle 60,360 200,360' \
  -stroke '#ffffff30' -strokewidth 1 \
  -draw 'line 150,120 350,120' -draw 'line 150,140 350,140' -draw 'line 150,160 350,160' \
  "${MARK[@]}" \
  -stroke none -fill white -font "$bold" -pointsize 46 -gravity north -annotate +0+185 'Quillmart' \
  -fill '#c9d8f0' -font "$plain" -pointsize 16 -annotate +0+245 'Business advertisements and messages' \
  -pointsize 12 -annotate +0+300 'Starting...' \
  -type TrueColor -depth 8 "PNG24:$out/splash.png"

mark 30 30 90
convert -size 500x400 xc:'#f4f6fa' \
  -fill '#1d4f91' -draw 'rectangle 0,0 500,160' \
  -fill '#ffffff14' -draw 'circle 430,40 560,40' \
  "${MARK[@]}" \
  -stroke none -fill white -font "$bold" -pointsize 38 -gravity northwest -annotate +140+50 'Quillmart' \
  -fill '#c9d8f0' -font "$plain" -pointsize 14 -annotate +142+100 'Desktop client of the business board' \
  -fill '#1d4f91' -draw 'rectangle 0,290 500,291' \
  -type TrueColor -depth 8 "PNG24:$out/about.png"

convert -size 32x32 xc:'#1d4f91' -stroke white -strokewidth 3 -fill none \
  -draw "path 'M 7,27 C 12,18 17,12 26,5'" -type TrueColor "PNG24:$out/tray.png"
