#!/usr/bin/env bash
# screenshot-help.sh [OUTPUT.png]
# Starts Vantiro under Xvfb with a fresh home folder, opens the help window with the help button of
# the top bar and saves a PNG of the main window with the help window over it (default:
# screenshot-help.png). Needs xdotool and ImageMagick.
# VANTIRO_BUILD_DIR chooses the build folder (default: build).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/xvfb-common.sh"
out=$(xvfb_absolute "${1:-screenshot-help.png}")
command -v xdotool >/dev/null || { echo "needs xdotool (apt-get install xdotool)" >&2; exit 1; }

xvfb_start
xvfb_start_program
xdotool mousemove --window "$window" 880 25 click 1
xvfb_wait_other_window "the help window"
xvfb_shoot "$out"
