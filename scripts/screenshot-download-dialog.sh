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
site=$work/site
mkdir -p "$site"
for size in 320x180 640x360; do
  ffmpeg -v error -f lavfi -i "testsrc2=s=$size:r=25:d=2" -c:v libx264 -preset ultrafast -pix_fmt yuv420p \
    -g 25 -an -f hls -hls_time 1 -hls_playlist_type vod -hls_segment_filename "$site/v$size-%d.ts" "$site/v$size.m3u8"
done
ffmpeg -v error -f lavfi -i "sine=frequency=440:d=2" -c:a aac -f hls -hls_time 1 -hls_playlist_type vod \
  -hls_segment_filename "$site/audio-%d.ts" "$site/audio.m3u8"
cat >"$site/master.m3u8" <<'EOF'
#EXTM3U
#EXT-X-VERSION:3
#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID="aud",NAME="main",DEFAULT=YES,AUTOSELECT=YES,URI="audio.m3u8"
#EXT-X-STREAM-INF:BANDWIDTH=300000,RESOLUTION=320x180,CODECS="avc1.42c00d,mp4a.40.2",AUDIO="aud"
v320x180.m3u8
#EXT-X-STREAM-INF:BANDWIDTH=800000,RESOLUTION=640x360,CODECS="avc1.42c01e,mp4a.40.2",AUDIO="aud"
v640x360.m3u8
EOF
python3 -u -m http.server 0 --bind 127.0.0.1 --directory "$site" >"$work/server.log" 2>&1 &
server_pid=$!
port=
for _ in $(seq 100); do
  port=$(sed -n 's/.* port \([0-9]*\) .*/\1/p' "$work/server.log" | head -n1)
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || { echo "the web server did not start:" >&2; cat "$work/server.log" >&2; exit 1; }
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
