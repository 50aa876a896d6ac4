#!/usr/bin/env bash
# screenshot-info.sh about|help [OUTPUT.png]
# Starts Vantiro under Xvfb with a fresh home folder, opens the about window (from the information
# menu of the top bar) or the help window (the help button of the top bar) and saves a PNG of the
# main window with it (default: screenshot-about.png or screenshot-help.png). Needs xdotool and
# ImageMagick. VANTIRO_BUILD_DIR chooses the build folder (default: build).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/xvfb-common.sh"
which=${1:-}
case "$which" in about | help) ;; *) echo "usage: $0 about|help [OUTPUT.png]" >&2; exit 2 ;; esac
out=$(xvfb_absolute "${2:-screenshot-$which.png}")
command -v xdotool >/dev/null || { echo "needs xdotool (apt-get install xdotool)" >&2; exit 1; }

xvfb_start
xvfb_start_program
if [ "$which" = about ]; then
  # The menu button of the top bar, then the menu's last item.
  xdotool mousemove --window "$window" 912 25 click 1
  sleep 0.7
  xdotool key Up Return
else
  xdotool mousemove --window "$window" 880 25 click 1
fi
xvfb_wait_other_window "the $which window"
xvfb_shoot "$out"
