# local-web.sh: sourced by the scripts and benches that need a web page on 127.0.0.1 (POSIX sh).

# local_hls_site FOLDER SECONDS SIZE...: an HLS page made with ffmpeg in FOLDER: master.m3u8 with one
# video-only H.264 variant per SIZE (WxH) and a separate AAC audio rendition, SECONDS long.
local_hls_site() {
  site=$1 seconds=$2
  shift 2
  mkdir -p "$site"
  printf '#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID="aud",NAME="main",DEFAULT=YES,AUTOSELECT=YES,URI="audio.m3u8"\n' \
    >"$site/master.m3u8"
  rate=300000
  for size in "$@"; do
    ffmpeg -hide_banner -nostdin -v error -y -f lavfi -i "testsrc2=s=$size:r=25:d=$seconds" -c:v libx264 \
      -preset veryfast -pix_fmt yuv420p -g 25 -an -f hls -hls_time 2 -hls_playlist_type vod \
      -hls_segment_filename "$site/v$size-%d.ts" "$site/v$size.m3u8"
    # CODECS names the video alone, as web servers do: the downloader then lists the variant as
    # video only and its sound as the audio rendition.
    printf '#EXT-X-STREAM-INF:BANDWIDTH=%s,RESOLUTION=%s,CODECS="avc1.64001e",AUDIO="aud"\nv%s.m3u8\n' "$rate" "$size" "$size" \
      >>"$site/master.m3u8"
    rate=$((rate * 3))
  done
  ffmpeg -hide_banner -nostdin -v error -y -f lavfi -i "sine=frequency=440:d=$seconds" -c:a aac -f hls -hls_time 2 \
    -hls_playlist_type vod -hls_segment_filename "$site/audio-%d.ts" "$site/audio.m3u8"
}

# local_web_start FOLDER LOG: serves FOLDER on a free port of 127.0.0.1; sets LOCAL_WEB_PID and
# LOCAL_WEB_PORT, or returns 1 when the server does not start.
local_web_start() {
  python3 -u -m http.server 0 --bind 127.0.0.1 --directory "$1" >"$2" 2>&1 &
  LOCAL_WEB_PID=$!
  LOCAL_WEB_PORT=
  for _ in $(seq 100); do
    LOCAL_WEB_PORT=$(sed -n 's/.* port \([0-9]*\) .*/\1/p' "$2" | head -n1)
    [ -n "$LOCAL_WEB_PORT" ] && return 0
    sleep 0.1
  done
  return 1
}
