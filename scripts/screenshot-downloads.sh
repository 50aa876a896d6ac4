#!/usr/bin/env bash
# screenshot-downloads.sh [OUTPUT.png]
# Starts Vantiro under Xvfb with a fresh home folder, puts four generated clips, a damaged file and
# a Download.ini into its download folder, opens the downloaded-files browser from the menu of the
# narrow button beside the download button, confirms the message naming the damaged file, selects
# the second row and saves a PNG of the main window with the browser over it (default:
# screenshot-downloads.png). Needs xdotool and ImageMagick.
# VANTIRO_BUILD_DIR chooses the build folder (default: build).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/xvfb-common.sh"
command -v xdotool >/dev/null || { echo "needs xdotool (apt-get install xdotool)" >&2; exit 1; }
out=$(xvfb_absolute "${1:-screenshot-downloads.png}")
xvfb_start
xvfb_start_program

# The download folder exists once the program has made its data folder.
downloads="$HOME/Documents/Quorvane Soft/Vantiro/Download_Video"
[ -d "$downloads" ] || { echo "no download folder at $downloads" >&2; exit 1; }
n=0
for source in testsrc2=s=640x360 mandelbrot=s=640x480 smptebars=s=720x480 rgbtestsrc=s=320x240; do
  n=$((n + 1))
  ffmpeg -v error -f lavfi -i "$source:r=25" -f lavfi -i "sine=frequency=$((200 + 100 * n))" -t $((2 + n)) \
    -c:v libx264 -pix_fmt yuv420p -c:a aac -shortest "$downloads/Travel diary part $n.mp4"
done
head -c 5000 /dev/urandom >"$downloads/Interrupted download.mp4"
printf '[Download]\nTravel diary part 1.mp4=https://example.org/watch?v=1\n' >"$downloads/Download.ini"

# The narrow button beside the download button (24 x 40 at (310, 62)), then the menu's first item.
xdotool mousemove --window "$window" 322 82 click 1
sleep 0.5
xdotool mousemove --window "$window" 340 112 click 1
xvfb_wait_other_window "the downloaded-files browser"
sleep 2
# The message naming the damaged file (the other window besides the browser): its OK button is
# 80 x 23 at (270, 177).
for w in $(xvfb_other_windows); do
  case "$(xdotool getwindowname "$w" 2>/dev/null)" in
  "Download File"*) ;;
  *)
    xdotool mousemove --window "$w" 310 188 click 1
    sleep 0.5
    ;;
  esac
done
browser=$(xdotool search --onlyvisible --name "^Download File$" | head -n1)
[ -n "$browser" ] || { echo "the browser did not open" >&2; cat "$work/vantiro.log" >&2; exit 1; }
# The second row's text: rows are 85 high from y 5 of the list, which stands at (2, 27).
xdotool mousemove --window "$browser" 500 $((27 + 5 + 85 + 60)) click 1
xvfb_shoot "$out"
