#!/usr/bin/env bash
# screenshot-effects.sh [OUTPUT.png]
# Starts Vantiro under Xvfb with a fresh home folder, adds a generated clip through the add button,
# opens its effects editor from the row's effects mark, drags the band's top-left handle to the
# middle of the picture, presses Old film, starts playback and saves a PNG of the main window with
# the editor over it (default: screenshot-effects.png). Needs xdotool and ImageMagick.
# VANTIRO_BUILD_DIR chooses the build folder (default: build); VANTIRO_SHOT_DELAY the seconds of
# playback before the picture (default: 1).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/xvfb-common.sh"
# The effects mark spans x 688..714; Old film is 59 x 50 at (800, 488), play 29 x 25 at (16, 432).
xvfb_editor_shot "$(xvfb_absolute "${1:-screenshot-effects.png}")" 701 "the effects editor" 829,513 30,444
