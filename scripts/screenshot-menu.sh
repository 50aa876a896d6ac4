#!/usr/bin/env bash
# screenshot-menu.sh [OUTPUT_PREFIX]
# Starts Vantiro under Xvfb with a fresh home folder, opens the profile menu with the profile
# button and saves two PNGs of the main window: the Video page with its first tile hovered
# (PREFIX-video.png) and the Apple device page (PREFIX-device.png). Default prefix: screenshot-menu.
# Needs xdotool (Debian package xdotool). VANTIRO_BUILD_DIR chooses the build folder (default: build).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/xvfb-common.sh"
prefix=$(xvfb_absolute "${1:-screenshot-menu}")
command -v xdotool >/dev/null || { echo "needs xdotool (apt-get install xdotool)" >&2; exit 1; }

# The menu canvas stands at (139, 110) of the window once it has slid in.
menu_x=139
menu_y=110

xvfb_start
xvfb_start_program
xdotool mousemove --window "$window" 800 128 click 1
sleep 1
# Hover the first tile of the Video page (tiles start at (10, 138) of the canvas).
xdotool mousemove --window "$window" $((menu_x + 50)) $((menu_y + 180))
sleep 0.5
xvfb_snapshot "$prefix-video.png"
echo "saved $prefix-video.png"
# The Apple page button at (485, 0), 63 x 63.
xdotool mousemove --window "$window" $((menu_x + 515)) $((menu_y + 30)) click 1
sleep 0.3
xdotool mousemove --window "$window" $((menu_x + 600)) $((menu_y + 440))
sleep 0.5
xvfb_snapshot "$prefix-device.png"
echo "saved $prefix-device.png"
