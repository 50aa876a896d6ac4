#!/usr/bin/env bash
# vantiro.sh run   installs what is missing, builds and starts Vantiro (under Xvfb without a display)
# vantiro.sh test  installs what is missing, builds and runs every test
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$here"
bash scripts/install-deps.sh
build=${VANTIRO_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$(nproc)"
case "${1:-run}" in
  run)
    if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
      exec "$build/bin/vantiro"
    else
      exec xvfb-run -a -s "-screen 0 1280x800x24" "$build/bin/vantiro"
    fi
    ;;
  test)
    exec ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
    ;;
  *)
    echo "usage: $0 run|test" >&2
    exit 2
    ;;
esac
