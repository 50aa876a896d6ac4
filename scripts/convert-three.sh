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

# The start button: 190 x 46 at (800, 612) in the main window.
xdotool mousemove --window "$window" 895 635 click 1
outdir="$HOME/Documents/Quorvane Soft/Vantiro/OutputVideo"
started=$SECONDS
complete=
while [ $((SECONDS - started)) -lt "$timeout" ]; do
  kill -0 "$app_pid" 2>/dev/null || { echo "vantiro ended during the run:" >&2; cat "$work/vantiro.log" >&2; exit 1; }
  made=$(find "$outdir" -maxdepth 1 -type f ! -name '.*' 2>/dev/null | wc -l)
  parts=$(find "$outdir" -maxdepth 1 -name '.vtpart-*' 2>/dev/null | wc -l)
  if [ "$made" -ge 3 ] && [ "$parts" -eq 0 ]; then complete=1; break; fi
  sleep 0.5
done
if [ -z "$complete" ]; then
  echo "the run did not complete within ${timeout}s; output folder:" >&2
  ls -la "$outdir" >&2 || true
  exit 1
fi
echo "run complete after $((SECONDS - started))s"
sleep "${VANTIRO_SHOT_DELAY:-1.5}"
xvfb_snapshot "$out"
echo "saved $out"

# One ffprobe value: stream selector ("" for the container), entry name.
probe() {
  local file=$1 select=$2 entry=$3
  if [ -z "$select" ]; then
    ffprobe -v error -show_entries "format=$entry" -of csv=p=0 "$file"
  else
    ffprobe -v error -select_streams "$select" -show_entries "stream=$entry" -of csv=p=0 "$file"
  fi
}

failures=0
fail() { echo "  MISMATCH: $*"; failures=$((failures + 1)); }
near() { awk -v a="$1" -v b="$2" -v t="$3" 'BEGIN { d = a - b; if (d < 0) d = -d; exit !(d <= t) }'; }

for src in "${clips[@]}"; do
  name=$(basename "$src")
  result="$outdir/${name%.*}.mp4"
  echo "$name -> $(basename "$result")"
  if [ ! -s "$result" ]; then fail "no output $result"; continue; fi
  format=$(probe "$result" "" format_name)
  [[ ",$format," == *,mp4,* ]] || fail "container $format, not mp4"
  src_video=$(probe "$src" v codec_name | head -n1)
  video=$(probe "$result" v codec_name | paste -sd, -)
  if [ -n "$src_video" ]; then
    [ "$video" = h264 ] || fail "video '$video', not one h264 stream"
    want_size=$(probe "$src" v:0 width,height)
    size=$(probe "$result" v:0 width,height)
    [ "$size" = "$want_size" ] || fail "frame size $size, not $want_size"
    echo "  video $video ${size/,/x}"
  else
    [ -z "$video" ] || fail "video '$video' from a sound-only source"
  fi
  audio=$(probe "$result" a codec_name | paste -sd, -)
  [ "$audio" = aac ] || fail "audio '$audio', not one aac stream"
  want_duration=$(probe "$src" "" duration)
  duration=$(probe "$result" "" duration)
  near "$duration" "$want_duration" 0.25 || fail "duration $duration, source $want_duration"
  echo "  audio $audio, duration ${duration}s (source ${want_duration}s)"
done
extra=$(find "$outdir" -maxdepth 1 -type f | wc -l)
[ "$extra" -eq 3 ] || fail "$extra files in the output folder, not 3"
if [ "$failures" -gt 0 ]; then
  echo "FAILED: $failures mismatch(es)"
  exit 1
fi
echo "PASSED: three outputs match the MP4 (H.264/AAC) profile"
