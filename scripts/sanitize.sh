#!/usr/bin/env bash
# Builds the programs and tests with the sanitizers and runs the tests, each kind in a build folder
# of its own (long runs, not part of the normal CI):
#   scripts/sanitize.sh address   AddressSanitizer + UndefinedBehaviorSanitizer, every test area (build-asan)
#   scripts/sanitize.sh thread    ThreadSanitizer, the areas that run media work on threads (build-tsan)
# Further arguments go to ctest (e.g. -R media). JOBS sets the build and test parallelism (default 3).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-3}
case "${1:-}" in
  address)
    dir=build-asan sanitize=address,undefined areas=''
    targets=(all) ;;
  thread)
    dir=build-tsan sanitize=thread areas='^(media|core|player)$'
    targets=(test_media test_core test_player) ;;
  *)
    echo "usage: $0 address|thread [ctest arguments]" >&2
    exit 2 ;;
esac
shift
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTIRO_SANITIZE="$sanitize" >/dev/null
ninja -C "$dir" -j "$jobs" "${targets[@]}"
ctest --test-dir "$dir" -j "$jobs" --output-on-failure ${areas:+-R "$areas"} "$@"
