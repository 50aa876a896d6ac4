#!/usr/bin/env bash
# screenshot-main.sh [--empty] [OUTPUT.png] [FILE...]
# Starts Vantiro under Xvfb with a fresh home folder, waits for the main window, adds files through
# its add button and file dialog (the FILEs given, else three small clips made with ffmpeg; none
# with --empty) and saves a PNG of the window (default: screenshot-main.png).
# Adding needs xdotool (Debian package xdotool).
# VANTIRO_BUILD_DIR chooses the build folder (default: build).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${VANTIRO_BUILD_DIR:-$here/build}
case "$build" in /*) ;; *) build=$here/$build ;; esac
empty=
if [ "${1:-}" = "--empty" ]; then empty=1; shift; fi
out=${1:-screenshot-main.png}
[ "$#" -gt 0 ] && shift
case "$out" in /*) ;; *) out=$PWD/$out ;; esac
program=$build/bin/vantiro
[ -x "$program" ] || { echo "no program at $program (build first)" >&2; exit 1; }

work=$(mktemp -d)
xvfb_pid=
app_pid=
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A display number nobody uses.
display=
for n in $(seq 90 140); do
  if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then display=":$n"; break; fi
done
[ -n "$display" ] || { echo "no free display" >&2; exit 1; }
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
ready=
for _ in $(seq 100); do
  if xwininfo -root -display "$display" >/dev/null 2>&1; then ready=1; break; fi
  sleep 0.1
done
[ -n "$ready" ] || { echo "Xvfb did not start:" >&2; cat "$work/xvfb.log" >&2; exit 1; }

files=()
for f in "$@"; do files+=("$(cd "$(dirname "$f")" && pwd)/$(basename "$f")"); done
if [ -z "$empty" ] && [ "${#files[@]}" -eq 0 ]; then
  mkdir -p "$work/clips"
  ffmpeg -v error -f lavfi -i testsrc2=s=640x360:r=25 -f lavfi -i sine=frequency=440 -t 3 \
    -c:v libx264 -pix_fmt yuv420p -c:a aac -shortest "$work/clips/Holiday trip.mp4"
  ffmpeg -v error -f lavfi -i mandelbrot=s=640x480:r=25 -f lavfi -i sine=frequency=330 \
    -f lavfi -i sine=frequency=550 -t 4 -map 0 -map 1 -map 2 -c:v mpeg4 -c:a libvorbis \
    -metadata:s:a:0 language=eng -metadata:s:a:1 language=jpn "$work/clips/Lecture.mkv"
  ffmpeg -v error -f lavfi -i sine=frequency=660 -t 5 -c:a libmp3lame "$work/clips/Voice memo.mp3"
  files=("$work/clips/Holiday trip.mp4" "$work/clips/Lecture.mkv" "$work/clips/Voice memo.mp3")
fi
if [ "${#files[@]}" -gt 0 ] && ! command -v xdotool >/dev/null; then
  echo "adding files needs xdotool (apt-get install xdotool); use --empty without it" >&2
  exit 1
fi

mkdir -p "$work/home" "$work/runtime"
chmod 700 "$work/runtime"
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
export XDG_RUNTIME_DIR=$work/runtime DISPLAY=$display QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY
"$program" >"$work/vantiro.log" 2>&1 &
app_pid=$!

# The main window appears once the splash has faded (about four seconds).
window=
for _ in $(seq 200); do
  window=$(xwininfo -root -tree 2>/dev/null | awk '/"Vantiro".*1000x670/ { print $1; exit }')
  [ -n "$window" ] && break
  kill -0 "$app_pid" 2>/dev/null || { echo "vantiro ended early:" >&2; cat "$work/vantiro.log" >&2; exit 1; }
  sleep 0.1
done
[ -n "$window" ] || { echo "the main window did not appear" >&2; cat "$work/vantiro.log" >&2; exit 1; }
sleep 1
if [ "${#files[@]}" -gt 0 ]; then
  # The add button, then the file dialog: every path quoted in its name box, then Return.
  xdotool mousemove --window "$window" 78 82 click 1
  dialog=
  for _ in $(seq 100); do
    dialog=$(xdotool search --onlyvisible --class vantiro 2>/dev/null | grep -vx "$((window))" | head -n1 || true)
    [ -n "$dialog" ] && break
    sleep 0.1
  done
  [ -n "$dialog" ] || { echo "the add dialog did not open" >&2; exit 1; }
  sleep 0.5
  names=
  for f in "${files[@]}"; do names+="\"$f\" "; done
  xdotool windowfocus --sync "$dialog" type --delay 2 "$names"
  xdotool key Return
  # The files are probed while the busy box shows; the dialog and the busy box go away.
  for _ in $(seq 300); do
    others=$(xdotool search --onlyvisible --class vantiro 2>/dev/null | grep -vx "$((window))" || true)
    [ -z "$others" ] && break
    sleep 0.1
  done
fi
sleep "${VANTIRO_SHOT_DELAY:-1.5}"
import -window "$window" "$out"
echo "saved $out"
