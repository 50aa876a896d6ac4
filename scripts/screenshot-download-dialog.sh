#!/usr/bin/env bash
# screenshot-download-dialog.sh [OUTPUT.png]
# Starts a web server on 127.0.0.1 serving an HLS page made with ffmpeg (two video variants,
# 320x180 and 640x360, and a separate audio rendition), starts Vantiro under Xvfb with a fresh
# home folder, opens the download dialog with the main window's download button, pastes the
# page's address, presses Analyze, opens the format list and saves a PNG of the main window with
# the dialog over it (default: screenshot-download-dialog.png). Needs xdotool, ImageMagick and yt-dlp.
# VANTIRO_BUILD_DIR chooses the build folder (default: build).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/xvfb-common.sh"
out=$(xvfb_absolute "${1:-screenshot-download-dialog.png}")
command -v xdotool >/dev/null || { echo "needs xdotool (apt-get install xdotool)" >&2; exit 1; }

xvfb_start
xvfb_serve_hls_page 2
xvfb_start_program
xvfb_analyse_page "$address"
xvfb_shoot "$out"
