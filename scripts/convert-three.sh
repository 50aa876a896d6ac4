#!/usr/bin/env bash
# convert-three.sh [OUTPUT.png]
# Starts Vantiro under Xvfb with a fresh home folder, adds three small clips made with ffmpeg
# through the add button and file dialog, presses the start button, waits until the three outputs
# are complete in the output folder, saves a PNG of the window (default: convert-three.png) and
# probes each output against the default profile (MP4, H.264 video, AAC audio, the source's frame
# size and duration). Exits non-zero on any mismatch.
# Needs Xvfb, xdotool, ImageMagick's import, ffmpeg and ffprobe.
# VANTIRO_BUILD_DIR chooses the build folder (default: build); VANTIRO_RUN_TIMEOUT the seconds the
# run may take (default: 300).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/xvfb-common.sh"
out=$(xvfb_absolute "${1:-convert-three.png}")
timeout=${VANTIRO_RUN_TIMEOUT:-300}

xvfb_start
xvfb_make_clips
xvfb_start_program
xvfb_add_files "${clips[@]}"
sleep 1

xvfb_press_start
outdir="$HOME/Documents/Quorvane Soft/Vantiro/OutputVideo"
xvfb_wait_outputs "$outdir" 3 "$timeout"
sleep "${VANTIRO_SHOT_DELAY:-1.5}"
xvfb_snapshot "$out"
echo "saved $out"

xvfb_check_outputs "$outdir" mp4 xvfb_check_default_output "${clips[@]}"
xvfb_verdict "$outdir" 3 "three outputs match the MP4 (H.264/AAC) profile"
