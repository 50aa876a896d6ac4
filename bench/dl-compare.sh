#!/bin/sh
# Downloads a local HLS page (two video variants and an audio rendition, 10 s, served on
# 127.0.0.1) through the program's downloader Data/dl with the download thread's arguments, and
# with the same yt-dlp command run directly; alternates the two REPEAT times (default 5) and prints
# the median wall times and their ratio.
#   bench/dl-compare.sh path/to/bin/Data/dl
set -eu
DL=${1:?"usage: dl-compare.sh path/to/bin/Data/dl"}
REPEAT=${REPEAT:-5}
WORK=$(mktemp -d)
SERVER=
cleanup() { [ -n "$SERVER" ] && kill "$SERVER" 2>/dev/null; rm -rf "$WORK"; }
trap cleanup EXIT
. "$(dirname "$0")/../scripts/local-web.sh"
mkdir -p "$WORK/out"
local_hls_site "$WORK/site" 10 640x360 1280x720
local_web_start "$WORK/site" "$WORK/server.log" || { echo "the web server did not start" >&2; exit 1; }
SERVER=$LOCAL_WEB_PID
PORT=$LOCAL_WEB_PORT
PAGE="http://127.0.0.1:$PORT/master.m3u8"
ARGS="--no-continue --no-part --newline --hls-prefer-native"

now() { date +%s.%N; }
run_front() {
  rm -f "$WORK/out/"*
  "$DL" $ARGS -o "$WORK/out/a-%(playlist_index)s.%(ext)s" -- "$PAGE" >/dev/null 2>&1 </dev/null
}
run_direct() {
  rm -f "$WORK/out/"*
  PYTHONIOENCODING=utf-8 PYTHONUNBUFFERED=1 yt-dlp --ignore-config --no-warnings -f 'b/bv*+ba' $ARGS \
    -o "$WORK/out/a-%(playlist_index)s.%(ext)s" -- "$PAGE" >/dev/null 2>&1 </dev/null
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

: >"$WORK/front" && : >"$WORK/direct"
run_direct # warms the file cache and yt-dlp's own start
i=0
while [ "$i" -lt "$REPEAT" ]; do
  t0=$(now); run_front; t1=$(now); run_direct; t2=$(now)
  echo "$t1 - $t0" | bc >>"$WORK/front"
  echo "$t2 - $t1" | bc >>"$WORK/direct"
  i=$((i + 1))
done
F=$(median <"$WORK/front")
D=$(median <"$WORK/direct")
echo "Data/dl: ${F}s  yt-dlp: ${D}s  ratio: $(echo "scale=3; $F / $D" | bc)"
