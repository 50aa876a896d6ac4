#!/usr/bin/env bash
# screenshot-crop.sh [OUTPUT.png]
# Starts Vantiro under Xvfb with a fresh home folder, adds a generated clip through the add button,
# opens its crop editor from the row's crop mark, drags the band's top-left handle to the middle
# of the picture, turns the picture right a quarter, starts playback and saves a PNG of the main
# window with the editor over it (default: screenshot-crop.png). Needs xdotool and ImageMagick.
# VANTIRO_BUILD_DIR chooses the build folder (default: build); VANTIRO_SHOT_DELAY the seconds of
# playback before the picture (default: 1).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/xvfb-common.sh"
# The crop mark spans x 654..680; turn right is 29 x 25 at (251, 505), play at (23, 505).
xvfb_editor_shot "$(xvfb_absolute "${1:-screenshot-crop.png}")" 668 "the crop editor" 265,517 37,517
