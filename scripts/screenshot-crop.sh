#!/usr/bin/env bash
# screenshot-crop.sh [OUTPUT.png]
# Starts Vantiro under Xvfb with a fresh home folder, adds a generated clip through the add button,
# opens its crop editor from the row's crop mark, drags the band's top-left handle to the middle
# of the picture, turns the picture right a quarter, starts playback and saves a PNG of the main
# window with the editor over it (default: screenshot-crop.png). Needs xdotool and ImageMagick.
# VANTIRO_BUILD_DIR chooses the build folder (default: build); VANTIRO_SHOT_DELAY the seconds of
# playback before the picture (default: 1).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/xvfb-common.sh"
out=$(xvfb_absolute "${1:-screenshot-crop.png}")
command -v xdotool >/dev/null || { echo "needs xdotool (apt-get install xdotool)" >&2; exit 1; }

xvfb_start
mkdir -p "$work/clips"
ffmpeg -v error -f lavfi -i testsrc2=s=640x360:r=25 -t 20 -c:v libx264 -pix_fmt yuv420p "$work/clips/Harbour.mp4"
xvfb_start_program
xvfb_add_files "$work/clips/Harbour.mp4"
sleep 1

# The first row's crop mark: x 654..680, y 90..111 of the list, which lies at (1, 115).
xdotool mousemove --window "$window" 668 215 click 1
xvfb_wait_other_window "the crop editor"
editor=$other
sleep 1
# The source pane is 440 x 330 at (4, 34): the band's top-left handle to the picture's middle.
xdotool mousemove --window "$editor" 5 35 mousedown 1
xdotool mousemove --window "$editor" 120 110
xdotool mousemove --window "$editor" 225 200 mouseup 1
sleep 0.3
# Turn right (29 x 25 at (251, 505)), then play (at (23, 505)).
xdotool mousemove --window "$editor" 265 517 click 1
sleep 0.3
xdotool mousemove --window "$editor" 37 517 click 1
xdotool mousemove 5 795
sleep "${VANTIRO_SHOT_DELAY:-1}"
kill -0 "$app_pid" 2>/dev/null || { echo "vantiro ended early:" >&2; cat "$work/vantiro.log" >&2; exit 1; }
xvfb_snapshot "$out"
echo "saved $out"
