#!/usr/bin/env bash
# screenshot-list.sh [OUTPUT.png]
# Starts Vantiro under Xvfb with a fresh home folder, adds nine generated clips through the add
# button and file dialog, scrolls the task list half-way with the wheel, starts a conversion (clips
# long enough for it to be still running), puts the pointer over one row's thumbnail and saves a
# PNG of the window (default: screenshot-list.png).
# Needs Xvfb, xdotool, ImageMagick's import and ffmpeg.
# VANTIRO_BUILD_DIR chooses the build folder (default: build); VANTIRO_CLIP_SECONDS the clips'
# length (default: 40); VANTIRO_SHOT_DELAY the seconds between the start and the picture (default: 3).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/xvfb-common.sh"
out=$(xvfb_absolute "${1:-screenshot-list.png}")
seconds=${VANTIRO_CLIP_SECONDS:-40}

xvfb_start
command -v xdotool >/dev/null || { echo "needs xdotool (apt-get install xdotool)" >&2; exit 1; }

# One clip, copied under nine names.
mkdir -p "$work/clips"
ffmpeg -v error -f lavfi -i "testsrc2=s=1280x720:r=30" -f lavfi -i "sine=frequency=440" -t "$seconds" \
  -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -shortest "$work/clips/source.mp4"
clips=()
names=("Beach day" "City lights" "Concert" "Garden tour" "Interview" "Lecture" "Mountain hike" "Recital" "Workshop")
for name in "${names[@]}"; do
  cp "$work/clips/source.mp4" "$work/clips/$name.mp4"
  clips+=("$work/clips/$name.mp4")
done

xvfb_start_program
xvfb_add_files "${clips[@]}"
sleep 1

# The list (728 x 470 at (1, 115)) scrolls 30 pixels a wheel step: 8 steps is half of the
# 9 x 104 + 10 - 470 = 476 pixels it can scroll.
xdotool mousemove --window "$window" 360 350
for _ in $(seq 8); do
  xdotool click 5
  sleep 0.05
done
sleep 0.3

# The start button: 190 x 46 at (800, 612).
xdotool mousemove --window "$window" 895 635 click 1
sleep 0.5
# The pointer over the thumbnail of the second row shown (thumbnails at x 13..143 of the list).
xdotool mousemove --window "$window" 78 290
sleep "${VANTIRO_SHOT_DELAY:-3}"
kill -0 "$app_pid" 2>/dev/null || { echo "vantiro ended early:" >&2; cat "$work/vantiro.log" >&2; exit 1; }
xvfb_snapshot "$out"
echo "saved $out"
