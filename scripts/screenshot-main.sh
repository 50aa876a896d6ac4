#!/usr/bin/env bash
# screenshot-main.sh [--empty] [OUTPUT.png] [FILE...]
# Starts Vantiro under Xvfb with a fresh home folder, waits for the main window, adds files through
# its add button and file dialog (the FILEs given, else three small clips made with ffmpeg; none
# with --empty) and saves a PNG of the window (default: screenshot-main.png).
# Adding needs xdotool (Debian package xdotool).
# VANTIRO_BUILD_DIR chooses the build folder (default: build).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/xvfb-common.sh"
empty=
if [ "${1:-}" = "--empty" ]; then empty=1; shift; fi
out=$(xvfb_absolute "${1:-screenshot-main.png}")
[ "$#" -gt 0 ] && shift
files=()
for f in "$@"; do files+=("$(cd "$(dirname "$f")" && pwd)/$(basename "$f")"); done

xvfb_start
if [ -z "$empty" ] && [ "${#files[@]}" -eq 0 ]; then
  xvfb_make_clips
  files=("${clips[@]}")
fi
if [ "${#files[@]}" -gt 0 ] && ! command -v xdotool >/dev/null; then
  echo "adding files needs xdotool (apt-get install xdotool); use --empty without it" >&2
  exit 1
fi
xvfb_start_program
[ "${#files[@]}" -gt 0 ] && xvfb_add_files "${files[@]}"
sleep "${VANTIRO_SHOT_DELAY:-1.5}"
import -window "$window" "$out"
echo "saved $out"
