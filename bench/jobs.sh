#!/bin/sh
# The reference jobs: wall time and peak memory of our media layer against the ffmpeg program.
#   bench/jobs.sh path/to/vtbench
# 1080p 10 s to H.264/AAC MP4, 720p to MPEG-4/MP3 AVI, audio only to MP3 (one job each), and four
# 720p MPEG-4/MP3 AVI jobs at once through our layer against the same four run one after the other
# by ffmpeg. Best of REPEAT runs (default 3); peak memory is the largest resident set of the best run.
set -eu
REPEAT=${REPEAT:-3}
BENCH=${1:?"usage: jobs.sh path/to/vtbench"}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
gen() { # size seconds output
  ffmpeg -hide_banner -nostdin -v error -y -f lavfi -i "testsrc2=size=$1:rate=30:duration=$2" \
    -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=$2" -ac 2 \
    -c:v libx264 -preset veryfast -c:a aac "$3"
}
gen 1920x1080 10 "$WORK/in1080.mp4"
gen 1280x720 10 "$WORK/in720.mp4"

measure() { # prints "seconds kilobytes" of one command
  /usr/bin/time -f '%e %M' -o "$WORK/t" "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; echo "0 0"; return; }
  cat "$WORK/t"
}
bestof() { # command...: best wall time over REPEAT runs with its peak memory
  best=""
  i=0
  while [ "$i" -lt "$REPEAT" ]; do
    set -- "$@"
    r=$(measure "$@")
    if [ -z "$best" ] || [ "$(echo "${r% *} < ${best% *}" | bc -l)" = 1 ]; then best=$r; fi
    i=$((i + 1))
  done
  echo "$best"
}
report() { # name ours theirs
  printf '%-34s ours %6.2f s %7d kB   ffmpeg %6.2f s %7d kB   time ratio %5.2f   memory ratio %5.2f\n' \
    "$1" "${2% *}" "${2#* }" "${3% *}" "${3#* }" \
    "$(echo "${2% *} / ${3% *}" | bc -l)" "$(echo "${2#* } / ${3#* }" | bc -l)"
}
single() { # name input ext options
  ours=$(bestof "$BENCH" "$2" "$WORK/ours.$3" "$4")
  # shellcheck disable=SC2086
  theirs=$(bestof ffmpeg -hide_banner -nostdin -v error -y -i "$2" $4 "$WORK/theirs.$3")
  report "$1" "$ours" "$theirs"
}
single "1080p 10 s -> H.264/AAC MP4" "$WORK/in1080.mp4" mp4 "-c:v libx264 -b:v 4000k -c:a aac -b:a 128k"
single "720p -> MPEG-4/MP3 AVI" "$WORK/in720.mp4" avi "-c:v mpeg4 -b:v 2000k -c:a libmp3lame -b:a 192k"
single "audio only -> MP3" "$WORK/in720.mp4" mp3 "-vn -c:a libmp3lame -b:a 192k"

AVI="-c:v mpeg4 -b:v 2000k -c:a libmp3lame -b:a 192k"
cat > "$WORK/seq.sh" <<SEQ
for n in 1 2 3 4; do ffmpeg -hide_banner -nostdin -v error -y -i "$WORK/in720.mp4" $AVI "$WORK/seq_\$n.avi" || exit 1; done
SEQ
ours=$(bestof "$BENCH" -j 4 -n 4 "$WORK/in720.mp4" "$WORK/par.avi" "$AVI")
theirs=$(bestof sh "$WORK/seq.sh")
report "4 x 720p AVI: at once vs in turn" "$ours" "$theirs"
echo "cores: $(nproc)   load: $(cut -d' ' -f1-3 /proc/loadavg)"
