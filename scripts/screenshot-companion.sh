#!/usr/bin/env bash
# screenshot-companion.sh [OUTPUT.png]
# Starts Vantiro under Xvfb with a fresh home folder, clicks the companion button of the top bar,
# waits for Belvik's window and saves a PNG of the whole screen with both (default:
# screenshot-companion.png); a second click must not start a second Belvik; then closes Vantiro
# with its close button and checks that Belvik has ended within two seconds. Needs xdotool and
# ImageMagick. VANTIRO_BUILD_DIR chooses the build folder (default: build).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/xvfb-common.sh"
out=$(xvfb_absolute "${1:-screenshot-companion.png}")
command -v xdotool >/dev/null || { echo "needs xdotool (apt-get install xdotool)" >&2; exit 1; }
belvik=$build/bin/belvik
export SDL_AUDIODRIVER=dummy

# The Belvik processes started from this build (their executable is the build's belvik).
belvik_copies() {
  local p
  for p in /proc/[0-9]*; do
    [ "$(readlink "$p/exe" 2>/dev/null)" = "$(readlink -f "$belvik")" ] && echo "${p#/proc/}"
  done
  return 0
}

xvfb_start
before=$(belvik_copies)
# The copies that came up since the script began.
started_copies() { comm -13 <(echo "$before" | sort) <(belvik_copies | sort); }
# A Belvik that this script started never outlives it, however the script ends.
end_started() {
  local left
  left=$(started_copies)
  [ -n "$left" ] && kill $left 2>/dev/null || true
  xvfb_cleanup
}
trap end_started EXIT
xvfb_start_program
# The companion button: 28 x 28 at (770, 11).
xdotool mousemove --window "$window" 784 25 click 1
companion=
for _ in $(seq 200); do
  companion=$(xdotool search --onlyvisible --class belvik 2>/dev/null | head -n1 || true)
  [ -n "$companion" ] && break
  sleep 0.1
done
[ -n "$companion" ] || { echo "Belvik's window did not appear" >&2; cat "$work/vantiro.log" >&2; exit 1; }
echo "Belvik shows: $(xdotool getwindowname "$companion")"
sleep 1
xdotool mousemove --window "$window" 784 25 click 1
sleep 1
xdotool mousemove 5 795
sleep "${VANTIRO_SHOT_DELAY:-1}"
import -window root "$out"
echo "saved $out"
started=$(started_copies)
count=$(echo "$started" | grep -c . || true)
[ "$count" -eq 1 ] || xvfb_fail "$count Belvik processes after two clicks, not 1"

# The close button: 28 x 28 at (962, 11). Belvik ends with Vantiro.
xdotool mousemove --window "$window" 976 25 click 1
ended=
for _ in $(seq 20); do
  sleep 0.1
  if [ -z "$(comm -12 <(echo "$started" | sort) <(belvik_copies | sort))" ]; then ended=1; break; fi
done
[ -n "$ended" ] || xvfb_fail "Belvik still runs 2 s after Vantiro's close"
if [ "$failures" -gt 0 ]; then
  echo "FAILED: $failures mismatch(es)"
  exit 1
fi
echo "PASSED: the companion button started Belvik once and Vantiro's close ended it"
