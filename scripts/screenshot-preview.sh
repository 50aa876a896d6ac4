#!/usr/bin/env bash
# screenshot-preview.sh [OUTPUT.png]
# Starts Vantiro under Xvfb with a fresh home folder, adds a generated clip through the add button,
# adds an SRT subtitle file to its row through the row's subtitle list and the file dialog, opens
# the preview from the row's thumbnail and saves a PNG of the main window with the preview playing
# over it (default: screenshot-preview.png). Needs xdotool and ImageMagick.
# VANTIRO_BUILD_DIR chooses the build folder (default: build); VANTIRO_SHOT_DELAY the seconds of
# playback before the picture (default: 2).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/xvfb-common.sh"
out=$(xvfb_absolute "${1:-screenshot-preview.png}")
command -v xdotool >/dev/null || { echo "needs xdotool (apt-get install xdotool)" >&2; exit 1; }

xvfb_start
mkdir -p "$work/clips"
ffmpeg -v error -f lavfi -i testsrc2=s=960x540:r=25 -f lavfi -i sine=frequency=440 -t 20 \
  -c:v libx264 -pix_fmt yuv420p -c:a aac -shortest "$work/clips/Harbour.mp4"
printf '1\n00:00:00,000 --> 00:00:20,000\nプレビューの字幕 / Subtitle in the preview\n' >"$work/clips/Harbour.srt"
xvfb_start_program
xvfb_add_files "$work/clips/Harbour.mp4"
sleep 1

# The first row's subtitle name: x 296..424, y 90..109 of the list, which lies at (1, 115). Its
# list opens below it at (297, 225); the last entry adds a file.
xdotool mousemove --window "$window" 361 215 click 1
sleep 0.5
xdotool mousemove --window "$window" 360 253 click 1
xvfb_answer_file_dialog "$work/clips/Harbour.srt"
sleep 0.5

# The first row's thumbnail (x 13..143, y 5..105 of the list) opens the preview, which plays.
xdotool mousemove --window "$window" 79 170 click 1
xvfb_wait_other_window "the preview window"
VANTIRO_SHOT_DELAY=${VANTIRO_SHOT_DELAY:-2} xvfb_shoot "$out"
