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

server_pid=
stop_server() { [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true; xvfb_cleanup; }

xvfb_start
trap stop_server EXIT

# The page: an HLS master playlist of two video-only variants and an audio rendition.
source "$(dirname "${BASH_SOURCE[0]}")/local-web.sh"
local_hls_site "$work/site" 2 320x180 640x360
local_web_start "$work/site" "$work/server.log" || { echo "the web server did not start:" >&2; cat "$work/server.log" >&2; exit 1; }
server_pid=$LOCAL_WEB_PID
port=$LOCAL_WEB_PORT
address="http://127.0.0.1:$port/master.m3u8"

xvfb_start_program
# The download button of the tool row.
xdotool mousemove --window "$window" 244 82 click 1
xvfb_wait_other_window "the download dialog"
dialog=$other
sleep 1
# The address box, then Analyze.
xdotool mousemove --window "$dialog" 300 66 click 1
sleep 0.3
xdotool type --delay 2 "$address"
xdotool mousemove --window "$dialog" 528 65 click 1
# The analysis runs the downloader three times; the format list shows when it is done.
sleep "${VANTIRO_ANALYSIS_WAIT:-15}"
# Open the format list.
xdotool mousemove --window "$dialog" 300 112 click 1
sleep 1
xdotool mousemove 5 795
sleep "${VANTIRO_SHOT_DELAY:-1}"
kill -0 "$app_pid" 2>/dev/null || { echo "vantiro ended early:" >&2; cat "$work/vantiro.log" >&2; exit 1; }
xvfb_snapshot "$out"
echo "saved $out"
