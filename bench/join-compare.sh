#!/bin/sh
# Joins three 10 s 1280x720 parts into one H.264 file with our joiner and with the ffmpeg program's
# concat demuxer, to the same options, and prints both wall times and their ratio; then the peak
# memory of a nine-part join, which must stay that of the three-part one.
#   bench/join-compare.sh path/to/joinbench
set -eu
BENCH=${1:?"usage: join-compare.sh path/to/joinbench"}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
for i in 1 2 3; do
  ffmpeg -hide_banner -nostdin -v error -y \
    -f lavfi -i testsrc2=size=1280x720:rate=25:duration=10 \
    -f lavfi -i sine=frequency=$((300 + 100 * i)):sample_rate=48000:duration=10 \
    -ac 2 -c:v libx264 -preset veryfast -c:a aac "$WORK/part$i.mp4"
done
OPTS="-b:v 2400k -b:a 192k -ac 2 -ar 48000 -r 25 -c:v libx264 -c:a aac -threads 3"
"$BENCH" -r "${REPEAT:-3}" "$WORK/ours.mp4" "$OPTS" "$WORK/part1.mp4" "$WORK/part2.mp4" "$WORK/part3.mp4"
"$BENCH" -r 1 "$WORK/ours9.mp4" "$OPTS" "$WORK"/part1.mp4 "$WORK"/part2.mp4 "$WORK"/part3.mp4 \
  "$WORK"/part1.mp4 "$WORK"/part2.mp4 "$WORK"/part3.mp4 "$WORK"/part1.mp4 "$WORK"/part2.mp4 "$WORK"/part3.mp4
