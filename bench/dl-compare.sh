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
mkdir -p "$WORK/site" "$WORK/out"
for size in 640x360 1280x720; do
  ffmpeg -hide_banner -nostdin -v error -f lavfi -i "testsrc2=s=$size:r=25:d=10" -c:v libx264 -preset veryfast \
    -pix_fmt yuv420p -g 25 -an -f hls -hls_time 2 -hls_playlist_type vod \
    -hls_segment_filename "$WORK/site/v$size-%d.ts" "$WORK/site/v$size.m3u8"
done
ffmpeg -hide_banner -nostdin -v error -f lavfi -i "sine=frequency=440:d=10" -c:a aac -f hls -hls_time 2 \
  -hls_playlist_type vod -hls_segment_filename "$WORK/site/audio-%d.ts" "$WORK/site/audio.m3u8"
cat >"$WORK/site/master.m3u8" <<'EOF'
#EXTM3U
#EXT-X-VERSION:3
#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID="aud",NAME="main",DEFAULT=YES,AUTOSELECT=YES,URI="audio.m3u8"
#EXT-X-STREAM-INF:BANDWIDTH=1000000,RESOLUTION=640x360,AUDIO="aud"
v640x360.m3u8
#EXT-X-STREAM-INF:BANDWIDTH=3000000,RESOLUTION=1280x720,AUDIO="aud"
v1280x720.m3u8
EOF
python3 -u -m http.server 0 --bind 127.0.0.1 --directory "$WORK/site" >"$WORK/server.log" 2>&1 &
SERVER=$!
PORT=
for _ in $(seq 100); do
  PORT=$(sed -n 's/.* port \([0-9]*\) .*/\1/p' "$WORK/server.log" | head -n1)
  [ -n "$PORT" ] && break
  sleep 0.1
done
[ -n "$PORT" ] || { echo "the web server did not start" >&2; exit 1; }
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
