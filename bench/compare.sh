#!/bin/sh
# Compares the wall time of our media layer with the ffmpeg program on the same jobs.
#   bench/compare.sh path/to/vtbench [input]
# Without an input a 20 s 1280x720 clip with stereo sound is generated first.
# Each side runs REPEAT times (default 3), alternating; the best wall time of each counts.
set -eu
REPEAT=${REPEAT:-3}
BENCH=${1:?"usage: compare.sh path/to/vtbench [input]"}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
INPUT=${2:-}
if [ -z "$INPUT" ]; then
  INPUT="$WORK/source.mp4"
  ffmpeg -hide_banner -nostdin -v error -y \
    -f lavfi -i testsrc2=size=1280x720:rate=30:duration=20 \
    -f lavfi -i sine=frequency=440:sample_rate=48000:duration=20 \
    -ac 2 -c:v libx264 -preset veryfast -c:a aac "$INPUT"
fi

seconds() { # runs a command, prints its wall time
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; echo 0; return; }
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}

best() { # the smaller of two numbers, the second may be empty
  if [ -z "$2" ] || [ "$(echo "$1 < $2" | bc -l)" = 1 ]; then echo "$1"; else echo "$2"; fi
}

run() { # name extension options (no quoted values with blanks: the ffmpeg side splits on blanks)
  name=$1; ext=$2; opts=$3
  ours=""; theirs=""
  i=0
  while [ "$i" -lt "$REPEAT" ]; do
    ours=$(best "$(seconds "$BENCH" "$INPUT" "$WORK/ours.$ext" "$opts")" "$ours")
    # shellcheck disable=SC2086
    theirs=$(best "$(seconds ffmpeg -hide_banner -nostdin -v error -y -i "$INPUT" $(echo "$opts" | tr -d '"') \
      "$WORK/theirs.$ext")" "$theirs")
    i=$((i + 1))
  done
  ratio=$(echo "$ours / $theirs" | bc -l)
  printf '%-28s ours %7.2f s   ffmpeg %7.2f s   ratio %5.2f\n' "$name" "$ours" "$theirs" "$ratio"
}

run "mp4 h264/aac 640x360" mp4 "-c:v libx264 -b:v 1200k -s 640x360 -c:a aac -b:a 128k"
run "mkv h264/ac3 same size" mkv "-c:v libx264 -preset veryfast -c:a ac3"
run "avi mpeg4/mp3" avi "-c:v mpeg4 -b:v 2000k -c:a libmp3lame -b:a 192k"
run "mpg dvd target" vob "-target ntsc-dvd"
run "webm vp8/vorbis" webm "-c:v libvpx -deadline realtime -b:v 1M -c:a libvorbis"
run "mp3 audio only" mp3 "-vn -c:a libmp3lame -b:a 192k"
run "stream copy" mkv "-c:v copy -c:a copy"
