#!/usr/bin/env bash
# screenshot-merge.sh [OUTPUT.png]
# Starts Vantiro under Xvfb with a fresh home folder, adds five generated clips through the add
# button, opens the merge editor with the tool row's merge button, packs the first two clips by
# click and Shift-click, the next two by click and Ctrl-click, drags the fifth into the first pack
# (its drop slot marked while the button is held) and saves a PNG of the main window with the
# editor over it (default: screenshot-merge.png). Needs xdotool and ImageMagick.
# VANTIRO_BUILD_DIR chooses the build folder (default: build).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/xvfb-common.sh"
command -v xdotool >/dev/null || { echo "needs xdotool (apt-get install xdotool)" >&2; exit 1; }
out=$(xvfb_absolute "${1:-screenshot-merge.png}")
xvfb_start

# Five clips of different sizes and lengths, each with sound.
mkdir -p "$work/clips"
n=0
for source in testsrc2=s=640x360 mandelbrot=s=640x480 smptebars=s=720x480 rgbtestsrc=s=320x240 \
  testsrc=s=480x270; do
  n=$((n + 1))
  ffmpeg -v error -f lavfi -i "$source:r=25" -f lavfi -i "sine=frequency=$((200 + 100 * n))" -t $((2 + n)) \
    -c:v libx264 -pix_fmt yuv420p -c:a aac -shortest "$work/clips/Scene $n.mp4"
done
xvfb_start_program
xvfb_add_files "$work/clips/Scene 1.mp4" "$work/clips/Scene 2.mp4" "$work/clips/Scene 3.mp4" \
  "$work/clips/Scene 4.mp4" "$work/clips/Scene 5.mp4"
sleep 1

# The tool row's merge button: 100 x 40 at (564, 62).
xdotool mousemove --window "$window" 614 82 click 1
xvfb_wait_other_window "the merge editor"
editor=$other
sleep 1
# The canvas lies at (54, 36); file tiles are 90 x 60 cells from (1, 1); the merge button is at
# (60, 288) and the pack rows start at canvas y 321, their slots at canvas x 136.
tile() { echo $((54 + 46 + 90 * $1)) 67; }
xdotool mousemove --window "$editor" $(tile 0) click 1
xdotool keydown shift mousemove --window "$editor" $(tile 1) click 1 keyup shift
xdotool mousemove --window "$editor" 108 303 click 1
sleep 0.3
# The rest closed up: the third and fourth clip now lie in the first two cells.
xdotool mousemove --window "$editor" $(tile 0) click 1
xdotool keydown ctrl mousemove --window "$editor" $(tile 1) click 1 keyup ctrl
xdotool mousemove --window "$editor" 108 303 click 1
sleep 0.3
# The fifth clip into the first pack's third slot, held there for the picture.
xdotool mousemove --window "$editor" $(tile 0) click 1
xdotool mousemove --window "$editor" $(tile 0) mousedown 1
xdotool mousemove --window "$editor" 200 200
xdotool mousemove --window "$editor" 330 360
xdotool mousemove --window "$editor" 374 387
sleep 0.5
kill -0 "$app_pid" 2>/dev/null || { echo "vantiro ended early:" >&2; cat "$work/vantiro.log" >&2; exit 1; }
xvfb_snapshot "$out"
xdotool mouseup 1
echo "saved $out"
