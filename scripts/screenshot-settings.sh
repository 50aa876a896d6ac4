#!/usr/bin/env bash
# screenshot-settings.sh [OUTPUT.png] [FILE]
# Starts Vantiro under Xvfb with a fresh home folder, adds one clip through the main window's add
# button (FILE, else a small clip made with ffmpeg), chooses the first video profile of the profile
# menu, opens the output settings dialog with the settings button and saves a PNG of the main window with the dialog over it
# (default: screenshot-settings.png). Needs xdotool and ImageMagick.
# VANTIRO_BUILD_DIR chooses the build folder (default: build).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/xvfb-common.sh"
out=$(xvfb_absolute "${1:-screenshot-settings.png}")
file=
if [ "$#" -gt 1 ]; then file="$(cd "$(dirname "$2")" && pwd)/$(basename "$2")"; fi
command -v xdotool >/dev/null || { echo "needs xdotool (apt-get install xdotool)" >&2; exit 1; }

xvfb_start
if [ -z "$file" ]; then
  xvfb_make_clips
  file=${clips[0]}
fi
xvfb_start_program
xvfb_add_files "$file"
sleep 1
# A profile chosen from the profile menu (the side panel opens it) fills the dialog's lists.
xdotool mousemove --window "$window" 800 128 click 1
sleep 1
xdotool mousemove --window "$window" 189 290 click 1
sleep 1

# The settings button below the quality slider.
xdotool mousemove --window "$window" 949 586 click 1
xvfb_wait_other_window "the settings dialog"
dialog=$other
# Park the pointer away from the controls so nothing shows its hover frame.
xdotool mousemove 5 795
sleep "${VANTIRO_SHOT_DELAY:-1.5}"
xvfb_snapshot "$out"
echo "saved $out"
