#!/usr/bin/env bash
# screenshot-trim.sh [OUTPUT.png]
# Starts Vantiro under Xvfb with a fresh home folder, adds a generated clip with sound through the
# add button, opens its trim editor from the row's trim mark, drags the start handle right and the
# end handle left, steps the end handle a second back, plays the section and saves a PNG of the
# main window with the editor over it (default: screenshot-trim.png). Needs xdotool and ImageMagick.
# VANTIRO_BUILD_DIR chooses the build folder (default: build); VANTIRO_SHOT_DELAY the seconds of
# playback before the picture (default: 1).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/xvfb-common.sh"
out=$(xvfb_absolute "${1:-screenshot-trim.png}")
command -v xdotool >/dev/null || { echo "needs xdotool (apt-get install xdotool)" >&2; exit 1; }

xvfb_start
mkdir -p "$work/clips"
ffmpeg -v error -f lavfi -i testsrc2=s=640x360:r=25 -f lavfi -i sine=frequency=440 -t 20 \
  -c:v libx264 -pix_fmt yuv420p -c:a aac -shortest "$work/clips/Harbour.mp4"
xvfb_start_program
xvfb_add_files "$work/clips/Harbour.mp4"
sleep 1

# The first row's trim mark: x 621..647, y 80..101 of the row, the list lying at (1, 115).
xvfb_open_row_editor 634 215 "the trim editor"
# The handles are 10 x 14 at y 488: the start at x 7, the end at x 883.
xdotool mousemove --window "$editor" 12 495 mousedown 1
xdotool mousemove --window "$editor" 100 495
xdotool mousemove --window "$editor" 232 495 mouseup 1
sleep 0.3
xdotool mousemove --window "$editor" 888 495 mousedown 1
xdotool mousemove --window "$editor" 800 495
xdotool mousemove --window "$editor" 658 495 mouseup 1
sleep 0.5
# A second back on the end handle (29 x 25 at (100, 515)), then play the section (at (192, 515)).
xdotool mousemove --window "$editor" 114 527 click 1
sleep 1
xdotool mousemove --window "$editor" 206 527 click 1
xvfb_shoot "$out"
