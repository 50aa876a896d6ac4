#!/usr/bin/env bash
# screenshot-about.sh [OUTPUT.png]
# Starts Vantiro under Xvfb with a fresh home folder, opens the about window from the information
# menu of the top bar and saves a PNG of the main window with the about window over it (default:
# screenshot-about.png). Needs xdotool and ImageMagick.
# VANTIRO_BUILD_DIR chooses the build folder (default: build).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/xvfb-common.sh"
out=$(xvfb_absolute "${1:-screenshot-about.png}")
command -v xdotool >/dev/null || { echo "needs xdotool (apt-get install xdotool)" >&2; exit 1; }

xvfb_start
xvfb_start_program
# The menu button of the top bar, then the menu's last item (about).
xdotool mousemove --window "$window" 912 25 click 1
sleep 0.7
xdotool key Up Return
xvfb_wait_other_window "the about window"
xvfb_shoot "$out"
