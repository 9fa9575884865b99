#!/usr/bin/env bash
# Draws the window's two pictures with ImageMagick and Debian's DejaVu fonts:
#   ui/assets/banner.png  597 x 280, the product's logo, name and version on a blue ground
#   ui/assets/link.png    32 x 32, the round link icon
# Both 8-bit RGBA PNG without time stamps. Run it again only to change the art; the
# build uses the committed files. Needs tools/make_icon.py's icon for the logo.
set -euo pipefail
cd "$(dirname "$0")/.."
bold=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
light=/usr/share/fonts/truetype/dejavu/DejaVuSans-ExtraLight.ttf
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
png=(-define png:color-type=6 -define png:bit-depth=8 -define png:exclude-chunks=date,time -strip)

# Only columns 43 to 552 and rows 32 to 263 show; the links sit at the top left, so
# the ground is light there and deepens to the product's blue below.
convert -size 597x150 gradient:'#F2F7FE'-'#2A6FD3' "$work/a.png"
convert -size 597x130 gradient:'#2A6FD3'-'#0A3A8C' "$work/b.png"
convert "$work/a.png" "$work/b.png" -append "$work/ground.png"
# A soft wave of light across the ground.
convert -size 597x280 xc:none -fill 'rgba(255,255,255,0.10)' \
  -draw "ellipse 470,300 330,150 0,360" -fill 'rgba(255,255,255,0.07)' -draw "ellipse 120,330 300,140 0,360" \
  "$work/waves.png"
convert ui/assets/MAINICON.ico -resize 84x84 "$work/logo.png"
convert "$work/ground.png" "$work/waves.png" -composite \
  -fill 'rgba(255,255,255,0.92)' -draw 'roundrectangle 74,128 165,219 24,24' \
  "$work/logo.png" -geometry +78+132 -composite \
  -font "$bold" -pointsize 46 -fill white -annotate +178+184 'Kolvara' \
  -font "$light" -pointsize 46 -fill white -annotate +386+184 '9.3' \
  -font "$bold" -pointsize 14 -fill 'rgba(255,255,255,0.85)' -annotate +181+210 'INSTALADOR PARA WINDOWS' \
  -alpha set "${png[@]}" ui/assets/banner.png

# The link icon: a round blue badge with a white "z".
convert -size 128x128 xc:none -fill '#1F65CC' -draw 'circle 64,64 64,2' \
  -font "$bold" -pointsize 92 -fill white -gravity center -annotate +0-6 'z' \
  -resize 32x32 "${png[@]}" ui/assets/link.png
# Packed again, losslessly and with the same colour type (-nx: no reductions, which the
# window's decoder would then have to take): some 2 KB of the installer's 256 KiB.
optipng -quiet -o7 -nx -strip all ui/assets/banner.png ui/assets/link.png
identify ui/assets/banner.png ui/assets/link.png
