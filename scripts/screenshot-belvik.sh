#!/usr/bin/env bash
# screenshot-belvik.sh [CHOICE.png] [EDITOR.png]
# Starts Belvik under Xvfb with a fresh home folder and saves a PNG of its phone choice (default:
# screenshot-phone-choice.png); then picks iPhone, opens a generated 65.8 s stereo song through the
# open button and its file dialog, drags the start handle to 10 s and the end handle to 50 s and,
# while the section plays with the level meter moving, saves a PNG of the editor (default:
# screenshot-ringtone.png). Needs xdotool and ImageMagick. VANTIRO_BUILD_DIR chooses the build
# folder (default: build).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/xvfb-common.sh"
choice_png=$(xvfb_absolute "${1:-screenshot-phone-choice.png}")
editor_png=$(xvfb_absolute "${2:-screenshot-ringtone.png}")
command -v xdotool >/dev/null || { echo "needs xdotool (apt-get install xdotool)" >&2; exit 1; }
program=$build/bin/belvik
xvfb_class=belvik

xvfb_start
mkdir -p "$work/clips"
ffmpeg -v error -f lavfi -i "aevalsrc=0.6*sin(2*PI*440*t)*(0.6+0.4*sin(2*PI*1.3*t))|0.4*sin(2*PI*660*t)*(0.6+0.4*cos(2*PI*0.9*t)):s=44100:d=65.8" \
  -c:a pcm_s16le "$work/clips/Morning bell.wav"
export SDL_AUDIODRIVER=dummy
xvfb_start_program "Quorvane Belvik" 800x500
choice=$window
xvfb_snapshot "$choice_png"
echo "saved $choice_png"

# iPhone (180 x 41 at (116, 423)); the editor replaces the choice.
xdotool mousemove --window "$choice" 206 443 click 1
window=
for _ in $(seq 100); do
  window=$(xdotool search --onlyvisible --class belvik 2>/dev/null | grep -vx "$((choice))" | head -n1 || true)
  [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || { echo "the editor did not appear" >&2; cat "$work/vantiro.log" >&2; exit 1; }
sleep 1
# Open (170 x 48 at (581, 116)), then the file dialog.
xdotool mousemove --window "$window" 666 140 click 1
xvfb_answer_file_dialog "$work/clips/Morning bell.wav"
sleep 1
# The handles are 20 x 39 at y 232: the start at x 51, the end at x 729; a pixel is 0.1 s.
xdotool mousemove --window "$window" 61 250 mousedown 1
xdotool mousemove --window "$window" 111 250
xdotool mousemove --window "$window" 161 250 mouseup 1
sleep 0.3
xdotool mousemove --window "$window" 739 250 mousedown 1
xdotool mousemove --window "$window" 700 250
xdotool mousemove --window "$window" 581 250 mouseup 1
xvfb_shoot "$editor_png"
