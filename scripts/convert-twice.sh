#!/usr/bin/env bash
# convert-twice.sh [OUTPUT.png]
# Starts Vantiro under Xvfb with a fresh home folder, adds two small clips made with ffmpeg through
# the add button and file dialog, converts them with the start button (default profile: MP4,
# H.264/AAC), closes the end notice, chooses the first profile of the profile menu's Audio page
# (MP3), presses the start button again and waits for the second run's outputs. Then it probes
# every output: the first run's two files are still the MP4 files they were, the second run's two
# are MP3 files (one MP3 sound stream, no video) of the sources' durations. Saves a PNG of the
# window after the second run (default: convert-twice.png). Exits non-zero on any mismatch.
# Needs Xvfb, xdotool, ImageMagick's import, ffmpeg and ffprobe.
# VANTIRO_BUILD_DIR chooses the build folder (default: build); VANTIRO_RUN_TIMEOUT the seconds
# each run may take (default: 300).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/xvfb-common.sh"
out=$(xvfb_absolute "${1:-convert-twice.png}")
timeout=${VANTIRO_RUN_TIMEOUT:-300}

# The menu canvas stands at (139, 110) of the window once it has slid in.
menu_x=139
menu_y=110

xvfb_start
xvfb_make_clips
sources=("${clips[0]}" "${clips[1]}")
xvfb_start_program
xvfb_add_files "${sources[@]}"
sleep 1
outdir="$HOME/Documents/Quorvane Soft/Vantiro/OutputVideo"

echo "first run"
xvfb_press_start
xvfb_wait_outputs "$outdir" 2 "$timeout"
xvfb_close_end_notice
first_sums=$(cd "$outdir" && md5sum -- *)

echo "profile: the Audio page's first tile"
xdotool mousemove --window "$window" 800 128 click 1
sleep 1
# The Audio page button at (278, 63), 93 x 63; its first tile at (10, 138).
xdotool mousemove --window "$window" $((menu_x + 278 + 46)) $((menu_y + 63 + 30)) click 1
sleep 0.3
xdotool mousemove --window "$window" $((menu_x + 10 + 40)) $((menu_y + 138 + 40)) click 1
sleep 1

echo "second run"
xvfb_press_start
xvfb_wait_outputs "$outdir" 4 "$timeout"
sleep "${VANTIRO_SHOT_DELAY:-1.5}"
xvfb_snapshot "$out"
echo "saved $out"

echo "first run:"
xvfb_check_outputs "$outdir" mp4 xvfb_check_default_output "${sources[@]}"
[ "$(cd "$outdir" && md5sum -- *.mp4)" = "$first_sums" ] || xvfb_fail "the first run's outputs changed"

# An MP3 output: the MP3 container with one MP3 sound stream and no video.
check_mp3() {
  local src=$1 result=$2 format video
  format=$(xvfb_probe "$result" "" format_name)
  [ "$format" = mp3 ] || xvfb_fail "container $format, not mp3"
  video=$(xvfb_probe "$result" v codec_name | paste -sd, -)
  [ -z "$video" ] || xvfb_fail "video '$video' in an MP3 output"
  xvfb_check_audio "$src" "$result" mp3
}
echo "second run:"
xvfb_check_outputs "$outdir" mp3 check_mp3 "${sources[@]}"
xvfb_verdict "$outdir" 4 "both runs produced their outputs (MP4 H.264/AAC, then MP3)"
