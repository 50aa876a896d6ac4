#!/usr/bin/env bash
# screenshot-ftp.sh [OUTPUT.png]
# Starts a local FTP server (Debian's pyftpdlib on 127.0.0.1, uploads slowed to 400 KB/s) with a few
# folders and files, starts Vantiro under Xvfb with a fresh home folder, opens the FTP upload dialog
# from the main window's FTP button, types the account, connects, enters a folder by a double-click,
# queues three generated clips through the add button and starts the upload; saves a PNG of the
# main window with the dialog over it while the first file goes up (default: screenshot-ftp.png).
# Needs xdotool, ImageMagick and python3-pyftpdlib.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/xvfb-common.sh"
out=$(xvfb_absolute "${1:-screenshot-ftp.png}")
command -v xdotool >/dev/null || { echo "needs xdotool (apt-get install xdotool)" >&2; exit 1; }

xvfb_start
xvfb_make_clips
ffmpeg -v error -f lavfi -i testsrc2=s=1280x720:r=25 -t 6 -c:v libx264 -preset ultrafast -qp 10 \
  -pix_fmt yuv420p "$work/clips/Harbour at night.mp4"
mkdir -p "$work/ftp/Movies/2026" "$work/ftp/Music" "$work/ftp/Phone"
head -c 734003 /dev/urandom >"$work/ftp/Movies/Trailer.mp4"
head -c 2411724 /dev/urandom >"$work/ftp/Movies/Birthday party.mkv"
head -c 31457 /dev/urandom >"$work/ftp/Movies/notes.txt"
head -c 5120 /dev/urandom >"$work/ftp/readme.txt"
python=/usr/bin/python3
[ -x "$python" ] || python=python3
"$python" "$xvfb_here/tests/common/ftp_server.py" "$work/ftp" uploader 's3cret-Pass' 409600 >"$work/ftp.port" &
ftp_pid=$!
trap 'kill $ftp_pid 2>/dev/null || true; xvfb_cleanup' EXIT
for _ in $(seq 100); do [ -s "$work/ftp.port" ] && break; sleep 0.1; done
port=$(head -n1 "$work/ftp.port")
[ -n "$port" ] || { echo "the FTP server did not start" >&2; exit 1; }

xvfb_start_program
# The FTP button of the tool row (at (454, 62)).
xdotool mousemove --window "$window" 480 80 click 1
xvfb_wait_other_window "the FTP upload dialog"
dialog=$other
sleep 1
# The account boxes lie at x 112, y 57 + 34 per row.
type_into() {
  xdotool mousemove --window "$dialog" 200 "$1" click 1
  xdotool key --window "$dialog" ctrl+a BackSpace
  xdotool type --window "$dialog" --delay 5 "$2"
}
type_into 69 127.0.0.1
type_into 103 "$port"
type_into 137 uploader
type_into 171 's3cret-Pass'
# Connect, then the first line of the listing ("<Movies>") by a double-click.
xdotool mousemove --window "$dialog" 116 300 click 1
sleep 2
xdotool mousemove --window "$dialog" 520 99 click --repeat 2 --delay 80 1
sleep 1.5
# The add button opens the file dialog over the upload dialog.
xdotool mousemove --window "$dialog" 70 536 click 1
files=
for _ in $(seq 100); do
  files=$(xvfb_other_windows | grep -vx "$((dialog))" | head -n1 || true)
  [ -n "$files" ] && break
  sleep 0.1
done
[ -n "$files" ] || { echo "the file dialog did not open" >&2; exit 1; }
sleep 0.5
names=
for f in "${clips[@]}" "$work/clips/Harbour at night.mp4"; do names+="\"$f\" "; done
xdotool windowfocus --sync "$files" type --delay 2 "$names"
xdotool key Return
sleep 1
# Upload; the picture is taken while the bytes go.
xdotool mousemove --window "$dialog" 430 536 click 1
sleep 2.5
xvfb_shoot "$out"
