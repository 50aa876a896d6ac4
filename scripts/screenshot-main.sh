#!/usr/bin/env bash
# screenshot-main.sh [OUTPUT.png]
# Starts Vantiro under Xvfb with a fresh home folder, waits for the main window and saves a PNG of
# it (default: screenshot-main.png).
# VANTIRO_BUILD_DIR chooses the build folder (default: build).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${VANTIRO_BUILD_DIR:-$here/build}
case "$build" in /*) ;; *) build=$here/$build ;; esac
out=${1:-screenshot-main.png}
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
sleep "${VANTIRO_SHOT_DELAY:-1.5}"
import -window "$window" "$out"
echo "saved $out"
