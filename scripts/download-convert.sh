#!/usr/bin/env bash
# download-convert.sh [DIALOG.png] [BROWSER.png]
# The whole download path under Xvfb: starts a web server on 127.0.0.1 serving an HLS page made
# with ffmpeg (two video-only variants, 320x180 and 640x360, and a separate audio rendition),
# starts Vantiro with a fresh home folder, opens the download dialog with the download button,
# pastes the page's address, presses Analyze, opens the format list and saves a PNG of it (default:
# download-dialog-formats.png), chooses the 640x360 item and presses Download. That format has no
# sound, so the video and the audio are fetched apart and joined into one file. The notice is
# answered with Cancel, the start button converts the new task and the output is probed (MP4,
# H.264, AAC, the download's frame size and duration). Last, the downloaded-files browser is opened
# from the menu beside the download button and a PNG of it with its row is saved (default:
# download-browser-rows.png). Exits non-zero on any mismatch.
# Needs Xvfb, xdotool, ImageMagick, ffmpeg, ffprobe and yt-dlp.
# VANTIRO_BUILD_DIR chooses the build folder (default: build); VANTIRO_RUN_TIMEOUT the seconds the
# download and the conversion may take each (default: 300).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/xvfb-common.sh"
command -v xdotool >/dev/null || { echo "needs xdotool (apt-get install xdotool)" >&2; exit 1; }
dialog_png=$(xvfb_absolute "${1:-download-dialog-formats.png}")
browser_png=$(xvfb_absolute "${2:-download-browser-rows.png}")
timeout=${VANTIRO_RUN_TIMEOUT:-300}

xvfb_start
xvfb_serve_hls_page 4
xvfb_start_program
downloads="$HOME/Documents/Quorvane Soft/Vantiro/Download_Video"
outdir="$HOME/Documents/Quorvane Soft/Vantiro/OutputVideo"

xvfb_analyse_page "$address"
xvfb_shoot "$dialog_png"
# The list's second item (640x360, video only), then Download.
xdotool key Down Return
sleep 0.5
xdotool mousemove --window "$dialog" 528 112 click 1

# The parts are fetched and joined; the joined file and its page record stay.
file="$downloads/master-NA.mp4"
started=$SECONDS
until [ -s "$file" ] && [ -z "$(find "$downloads" -name '*Temp_*' 2>/dev/null)" ] &&
  grep -q '^master-NA.mp4=' "$downloads/Download.ini" 2>/dev/null; do
  kill -0 "$app_pid" 2>/dev/null || { echo "vantiro ended during the download:" >&2; cat "$work/vantiro.log" >&2; exit 1; }
  [ $((SECONDS - started)) -lt "$timeout" ] || { echo "the download did not complete; folder:" >&2; ls -la "$downloads" >&2; exit 1; }
  sleep 0.5
done
echo "downloaded $(basename "$file") after $((SECONDS - started))s"
echo "  $(grep '^master-NA.mp4=' "$downloads/Download.ini")"
[ "$(xvfb_probe "$file" v codec_name),$(xvfb_probe "$file" v width,height)" = "h264,640,360" ] ||
  xvfb_fail "downloaded video: $(xvfb_probe "$file" v codec_name,width,height)"
[ "$(xvfb_probe "$file" a codec_name)" = aac ] || xvfb_fail "downloaded audio: '$(xvfb_probe "$file" a codec_name)'"

# The download-complete notice: Cancel (306,177 in it, 80 x 23) keeps the file manager closed.
xvfb_wait_other_window "the download-complete notice"
sleep 0.5
xdotool mousemove --window "$other" 346 188 click 1
sleep 1

xvfb_press_start
xvfb_wait_outputs "$outdir" 1 "$timeout"
sleep 1
result=$(find "$outdir" -maxdepth 1 -type f ! -name '.*' | head -n1)
echo "$(basename "$file") -> $(basename "$result")"
xvfb_check_default_output "$file" "$result"
xvfb_close_end_notice

# The narrow button beside the download button (24 x 40 at (310, 62)), then the menu's first item.
xdotool mousemove --window "$window" 322 82 click 1
sleep 0.5
xdotool mousemove --window "$window" 340 112 click 1
sleep 3
browser=$(xdotool search --onlyvisible --name "^Download File$" 2>/dev/null | head -n1 || true)
[ -n "$browser" ] || { echo "the browser did not open" >&2; cat "$work/vantiro.log" >&2; exit 1; }
xdotool mousemove --window "$browser" 500 $((27 + 5 + 60)) click 1
xvfb_shoot "$browser_png"
xvfb_verdict "$outdir" 1 "the split download was joined, listed and converted to MP4 (H.264/AAC)"
