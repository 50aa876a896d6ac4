#!/usr/bin/env bash
# screenshot-newversion.sh [OUTPUT.png]
# Serves an update file announcing version 16.4 from a local web server on 127.0.0.1, starts
# Vantiro under Xvfb with a fresh home folder pointed at it, waits for the new-version window that
# the start-up check opens and saves a PNG of the main window with it (default:
# screenshot-newversion.png). Needs python3, xdotool and ImageMagick.
# VANTIRO_BUILD_DIR chooses the build folder (default: build).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/xvfb-common.sh"
out=$(xvfb_absolute "${1:-screenshot-newversion.png}")
command -v xdotool >/dev/null || { echo "needs xdotool (apt-get install xdotool)" >&2; exit 1; }

xvfb_start
site=$work/site
mkdir -p "$site/update/vantiro"
printf '16.4\nFaster conversion and new phone profiles\n' >"$site/update/vantiro/up.txt"
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
python3 -m http.server --bind 127.0.0.1 --directory "$site" "$port" >"$work/site.log" 2>&1 &
server_pid=$!
trap 'kill "$server_pid" 2>/dev/null || true; xvfb_cleanup' EXIT
for _ in $(seq 50); do
  python3 -c "import socket; socket.create_connection(('127.0.0.1', $port), 1)" 2>/dev/null && break
  sleep 0.1
done
export VANTIRO_UPDATE_HOST=http://127.0.0.1:$port
xvfb_start_program
xvfb_wait_other_window "the new-version window"
grep -q 'GET /update/vantiro/up.txt?value=' "$work/site.log" || { echo "the update file was not asked for" >&2; exit 1; }
xvfb_shoot "$out"
