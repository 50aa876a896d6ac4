# xvfb-common.sh: sourced by the Xvfb scripts. Starts Vantiro under Xvfb with a fresh home folder,
# makes sample clips and adds files through the main window's add button and file dialog.
# Expects `set -euo pipefail`; VANTIRO_BUILD_DIR chooses the build folder (default: build).

xvfb_here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${VANTIRO_BUILD_DIR:-$xvfb_here/build}
case "$build" in /*) ;; *) build=$xvfb_here/$build ;; esac
program=$build/bin/vantiro

work=
xvfb_pid=
app_pid=
window=

xvfb_server_pid=

xvfb_cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$xvfb_server_pid" ] && kill "$xvfb_server_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  [ -n "$work" ] && rm -rf "$work"
}

# Absolute form of a path that may not exist yet.
xvfb_absolute() {
  case "$1" in /*) echo "$1" ;; *) echo "$PWD/$1" ;; esac
}

# Makes the work folder and starts Xvfb on a free display (DISPLAY is exported).
xvfb_start() {
  [ -x "$program" ] || { echo "no program at $program (build first)" >&2; exit 1; }
  work=$(mktemp -d)
  trap xvfb_cleanup EXIT
  local display= n
  for n in $(seq 90 140); do
    if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then display=":$n"; break; fi
  done
  [ -n "$display" ] || { echo "no free display" >&2; exit 1; }
  Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  local ready=
  for _ in $(seq 100); do
    if xwininfo -root -display "$display" >/dev/null 2>&1; then ready=1; break; fi
    sleep 0.1
  done
  [ -n "$ready" ] || { echo "Xvfb did not start:" >&2; cat "$work/xvfb.log" >&2; exit 1; }
  export DISPLAY=$display
}

# Three small clips in $work/clips: video with sound, video with two sound tracks, sound only.
# Their paths are left in the array `clips`.
xvfb_make_clips() {
  mkdir -p "$work/clips"
  ffmpeg -v error -f lavfi -i testsrc2=s=640x360:r=25 -f lavfi -i sine=frequency=440 -t 3 \
    -c:v libx264 -pix_fmt yuv420p -c:a aac -shortest "$work/clips/Holiday trip.mp4"
  ffmpeg -v error -f lavfi -i mandelbrot=s=640x480:r=25 -f lavfi -i sine=frequency=330 \
    -f lavfi -i sine=frequency=550 -t 4 -map 0 -map 1 -map 2 -c:v mpeg4 -c:a libvorbis \
    -metadata:s:a:0 language=eng -metadata:s:a:1 language=jpn "$work/clips/Lecture.mkv"
  ffmpeg -v error -f lavfi -i sine=frequency=660 -t 5 -c:a libmp3lame "$work/clips/Voice memo.mp3"
  clips=("$work/clips/Holiday trip.mp4" "$work/clips/Lecture.mkv" "$work/clips/Voice memo.mp3")
}

# Starts the program with a fresh home folder ($work/home) and waits for its window titled TITLE
# of SIZE (default: Vantiro's 1000 x 670 main window, which appears once the splash has faded,
# about four seconds), left in `window`.
xvfb_start_program() {
  local title=${1:-Vantiro} size=${2:-1000x670}
  mkdir -p "$work/home" "$work/runtime"
  chmod 700 "$work/runtime"
  export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
  export XDG_RUNTIME_DIR=$work/runtime QT_QPA_PLATFORM=xcb
  # The update check asks a closed local port unless a script names its own local server.
  export VANTIRO_UPDATE_HOST=${VANTIRO_UPDATE_HOST:-http://127.0.0.1:1}
  unset WAYLAND_DISPLAY
  "$program" >"$work/vantiro.log" 2>&1 &
  app_pid=$!
  window=
  for _ in $(seq 200); do
    window=$(xwininfo -root -tree 2>/dev/null | awk -v t="\"$title\"" -v s="$size" 'index($0, t) && index($0, s) { print $1; exit }')
    [ -n "$window" ] && break
    kill -0 "$app_pid" 2>/dev/null || { echo "vantiro ended early:" >&2; cat "$work/vantiro.log" >&2; exit 1; }
    sleep 0.1
  done
  [ -n "$window" ] || { echo "the main window did not appear" >&2; cat "$work/vantiro.log" >&2; exit 1; }
  sleep 1
}

# Windows of the program other than the main window that are shown.
xvfb_other_windows() {
  xdotool search --onlyvisible --class "${xvfb_class:-vantiro}" 2>/dev/null | grep -vx "$((window))" || true
}

# Answers the file dialog that is opening: every path quoted in its name box, then Return; waits
# until the dialog and any busy box after it have gone.
xvfb_answer_file_dialog() {
  command -v xdotool >/dev/null || { echo "file dialogs need xdotool (apt-get install xdotool)" >&2; exit 1; }
  local dialog=
  for _ in $(seq 100); do
    dialog=$(xvfb_other_windows | head -n1)
    [ -n "$dialog" ] && break
    sleep 0.1
  done
  [ -n "$dialog" ] || { echo "the file dialog did not open" >&2; exit 1; }
  sleep 0.5
  local names= f
  for f in "$@"; do names+="\"$f\" "; done
  xdotool windowfocus --sync "$dialog" type --delay 2 "$names"
  xdotool key Return
  for _ in $(seq 300); do
    [ -z "$(xvfb_other_windows)" ] && break
    sleep 0.1
  done
}

# Adds the given files: the add button, then the file dialog; waits until the dialog and the busy
# box of the probing have gone.
xvfb_add_files() {
  command -v xdotool >/dev/null || { echo "adding files needs xdotool (apt-get install xdotool)" >&2; exit 1; }
  xdotool mousemove --window "$window" 78 82 click 1
  xvfb_answer_file_dialog "$@"
}

# Waits up to ten seconds for another window of the program to show and leaves its id in `other`;
# ends the script, naming WHAT, when none comes.
xvfb_wait_other_window() {
  other=
  for _ in $(seq 100); do
    other=$(xvfb_other_windows | head -n1)
    [ -n "$other" ] && return 0
    sleep 0.1
  done
  echo "$1 did not open" >&2
  cat "$work/vantiro.log" >&2
  exit 1
}

# Clicks the first row's editor mark at (X, Y) of the main window, waits for the editor to show
# (NAME names it when it does not) and leaves its id in `editor`.
xvfb_open_row_editor() {
  xdotool mousemove --window "$window" "$1" "$2" click 1
  xvfb_wait_other_window "$3"
  editor=$other
  sleep 1
}

# Moves the pointer out of the way, lets VANTIRO_SHOT_DELAY seconds pass (default 1) and saves the
# snapshot as OUT, unless the program has ended.
xvfb_shoot() {
  xdotool mousemove 5 795
  sleep "${VANTIRO_SHOT_DELAY:-1}"
  kill -0 "$app_pid" 2>/dev/null || { echo "vantiro ended early:" >&2; cat "$work/vantiro.log" >&2; exit 1; }
  xvfb_snapshot "$1"
  echo "saved $1"
}

# Absolute "x y" of a window.
xvfb_window_origin() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF } END { print x, y }'
}

# Saves a PNG of the main window with the program's other shown windows (the end notice, a
# prompt) laid over it where they are: without a compositor the main window's own picture holds
# nothing where a window of another depth covers it.
xvfb_snapshot() {
  local png=$1 w mx my ox oy
  import -window "$window" "$png"
  read -r mx my < <(xvfb_window_origin "$window")
  for w in $(xvfb_other_windows); do
    echo "also shown: $(xdotool getwindowname "$w" 2>/dev/null)"
    read -r ox oy < <(xvfb_window_origin "$w")
    import -window "$w" "$work/other.png"
    composite -geometry "+$((ox - mx))+$((oy - my))" "$work/other.png" "$png" "$png"
  done
}

# Serves an HLS page made with ffmpeg (local-web.sh: two video-only variants, 320x180 and 640x360,
# and a separate audio rendition, SECONDS long) on 127.0.0.1 until the script ends; its address is
# left in `address`.
xvfb_serve_hls_page() {
  source "$xvfb_here/scripts/local-web.sh"
  local_hls_site "$work/site" "$1" 320x180 640x360
  local_web_start "$work/site" "$work/server.log" || { echo "the web server did not start:" >&2; cat "$work/server.log" >&2; exit 1; }
  xvfb_server_pid=$LOCAL_WEB_PID
  address="http://127.0.0.1:$LOCAL_WEB_PORT/master.m3u8"
}

# Opens the download dialog with the download button, pastes ADDRESS, presses Analyze, waits
# VANTIRO_ANALYSIS_WAIT seconds (default 15) for the downloader's three runs and opens the format
# list; the dialog's id is left in `dialog`.
xvfb_analyse_page() {
  xdotool mousemove --window "$window" 244 82 click 1
  xvfb_wait_other_window "the download dialog"
  dialog=$other
  sleep 1
  # The address box, then Analyze.
  xdotool mousemove --window "$dialog" 300 66 click 1
  sleep 0.3
  xdotool type --delay 2 "$1"
  xdotool mousemove --window "$dialog" 528 65 click 1
  sleep "${VANTIRO_ANALYSIS_WAIT:-15}"
  xdotool mousemove --window "$dialog" 300 112 click 1
  sleep 1
}

# Closes the end notice (its close button at (754, 9), 18 x 18) when it shows.
xvfb_close_end_notice() {
  local w
  for _ in $(seq 50); do
    w=$(xvfb_other_windows | head -n1)
    [ -n "$w" ] && break
    sleep 0.1
  done
  [ -n "$w" ] || return 0
  echo "closing: $(xdotool getwindowname "$w" 2>/dev/null | head -n1)"
  xdotool mousemove --window "$w" 763 18 click 1
  for _ in $(seq 50); do
    [ -z "$(xvfb_other_windows)" ] && return 0
    sleep 0.1
  done
  echo "the end notice did not close" >&2
  exit 1
}

# Presses the main window's start button (190 x 46 at (800, 612)).
xvfb_press_start() {
  xdotool mousemove --window "$window" 895 635 click 1
}

# Waits until the folder holds at least COUNT finished files (no partial output left), at most
# TIMEOUT seconds; fails when the program ends or the time runs out.
xvfb_wait_outputs() {
  local dir=$1 count=$2 timeout=$3 started=$SECONDS made parts
  while [ $((SECONDS - started)) -lt "$timeout" ]; do
    kill -0 "$app_pid" 2>/dev/null || { echo "vantiro ended during the run:" >&2; cat "$work/vantiro.log" >&2; exit 1; }
    made=$(find "$dir" -maxdepth 1 -type f ! -name '.*' 2>/dev/null | wc -l)
    parts=$(find "$dir" -maxdepth 1 -name '.vtpart-*' 2>/dev/null | wc -l)
    if [ "$made" -ge "$count" ] && [ "$parts" -eq 0 ]; then
      echo "run complete after $((SECONDS - started))s"
      return 0
    fi
    sleep 0.5
  done
  echo "the run did not complete within ${timeout}s; output folder:" >&2
  ls -la "$dir" >&2 || true
  exit 1
}

# One ffprobe value: stream selector ("" for the container), entry name.
xvfb_probe() {
  local file=$1 select=$2 entry=$3
  if [ -z "$select" ]; then
    ffprobe -v error -show_entries "format=$entry" -of csv=p=0 "$file"
  else
    ffprobe -v error -select_streams "$select" -show_entries "stream=$entry" -of csv=p=0 "$file"
  fi
}

# Mismatches are counted in `failures`.
failures=0
xvfb_fail() { echo "  MISMATCH: $*"; failures=$((failures + 1)); }
# Whether two numbers differ by at most the third.
xvfb_near() { awk -v a="$1" -v b="$2" -v t="$3" 'BEGIN { d = a - b; if (d < 0) d = -d; exit !(d <= t) }'; }

# Checks RESULT, converted from SRC with the default profile: MP4, one H.264 stream of the source's
# frame size when the source has video, one AAC stream, the source's duration.
xvfb_check_default_output() {
  local src=$1 result=$2 format src_video video want_size size
  format=$(xvfb_probe "$result" "" format_name)
  [[ ",$format," == *,mp4,* ]] || xvfb_fail "container $format, not mp4"
  src_video=$(xvfb_probe "$src" v codec_name | head -n1)
  video=$(xvfb_probe "$result" v codec_name | paste -sd, -)
  if [ -n "$src_video" ]; then
    [ "$video" = h264 ] || xvfb_fail "video '$video', not one h264 stream"
    want_size=$(xvfb_probe "$src" v:0 width,height)
    size=$(xvfb_probe "$result" v:0 width,height)
    [ "$size" = "$want_size" ] || xvfb_fail "frame size $size, not $want_size"
    echo "  video $video ${size/,/x}"
  else
    [ -z "$video" ] || xvfb_fail "video '$video' from a sound-only source"
  fi
  xvfb_check_audio "$src" "$result" aac
}

# Checks that RESULT holds one audio stream of CODEC and lasts as long as SRC.
xvfb_check_audio() {
  local src=$1 result=$2 codec=$3 audio want_duration duration
  audio=$(xvfb_probe "$result" a codec_name | paste -sd, -)
  [ "$audio" = "$codec" ] || xvfb_fail "audio '$audio', not one $codec stream"
  want_duration=$(xvfb_probe "$src" "" duration)
  duration=$(xvfb_probe "$result" "" duration)
  xvfb_near "$duration" "$want_duration" 0.25 || xvfb_fail "duration $duration, source $want_duration"
  echo "  audio $audio, duration ${duration}s (source ${want_duration}s)"
}

# For each SRC: the output of the same name with extension EXT in DIR must exist and pass CHECK
# (a function called with the source and the output).
xvfb_check_outputs() {
  local dir=$1 ext=$2 check=$3 src name result
  shift 3
  for src in "$@"; do
    name=$(basename "$src")
    result="$dir/${name%.*}.$ext"
    echo "$name -> $(basename "$result")"
    if [ ! -s "$result" ]; then xvfb_fail "no output $result"; continue; fi
    "$check" "$src" "$result"
  done
}

# The end of a check: DIR must hold COUNT files; prints PASSED with MESSAGE, or FAILED and exits 1.
xvfb_verdict() {
  local dir=$1 count=$2 message=$3 found
  found=$(find "$dir" -maxdepth 1 -type f | wc -l)
  [ "$found" -eq "$count" ] || xvfb_fail "$found files in the output folder, not $count"
  if [ "$failures" -gt 0 ]; then
    echo "FAILED: $failures mismatch(es)"
    exit 1
  fi
  echo "PASSED: $message"
}

# Saves OUT: a 20 s 640x360 clip added through the add button, the editor of its row opened from
# the mark whose middle lies at window x MARK_X (WHAT names the editor), the band's top-left handle
# dragged from the source pane's corner to the picture's middle, then a click on each "x,y" of the
# editor in turn; VANTIRO_SHOT_DELAY seconds later (default 1) the picture is taken.
xvfb_editor_shot() {
  local out=$1 mark_x=$2 what=$3 editor at
  shift 3
  command -v xdotool >/dev/null || { echo "needs xdotool (apt-get install xdotool)" >&2; exit 1; }
  xvfb_start
  mkdir -p "$work/clips"
  ffmpeg -v error -f lavfi -i testsrc2=s=640x360:r=25 -t 20 -c:v libx264 -pix_fmt yuv420p "$work/clips/Harbour.mp4"
  xvfb_start_program
  xvfb_add_files "$work/clips/Harbour.mp4"
  sleep 1
  # The first row's marks: y 90..111 of the list, which lies at (1, 115).
  xvfb_open_row_editor "$mark_x" 215 "$what"
  # The source pane is 440 x 330 at (4, 34).
  xdotool mousemove --window "$editor" 5 35 mousedown 1
  xdotool mousemove --window "$editor" 120 110
  xdotool mousemove --window "$editor" 225 200 mouseup 1
  for at in "$@"; do
    sleep 0.3
    xdotool mousemove --window "$editor" "${at%,*}" "${at#*,}" click 1
  done
  xvfb_shoot "$out"
}
