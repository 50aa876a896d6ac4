#!/usr/bin/env bash
# fuzz.sh build DIR                      configures and builds the parsers' fuzz targets with clang++ in DIR
# fuzz.sh smoke DIR                      builds them and runs each for a few seconds over its seed corpus
# fuzz.sh long DIR SECONDS [RUNS] [FORKS] [TARGET...]
#                                        runs each built target (or the named ones) for SECONDS, or until RUNS
#                                        runs when RUNS is not 0, in FORKS processes; the inputs it finds
#                                        grow DIR/corpus/<target>, what breaks a rule lands in DIR/findings
# The seed corpora are tests/fuzz/corpus/<target>; a target is named after its corpus folder.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
mode=${1:-}
dir=${2:-}
if [ -z "$mode" ] || [ -z "$dir" ]; then
  sed -n '2,8p' "${BASH_SOURCE[0]}" >&2
  exit 2
fi
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
# The targets write their inputs to files; a memory-backed folder keeps the settings writer's
# flushes to disk from setting the pace.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi
export QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

build() {
  cmake -S "$here" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
    -DVANTIRO_FUZZ=ON >/dev/null
  cmake --build "$dir" -j "${FUZZ_BUILD_JOBS:-$(nproc)}"
}

targets() {
  for corpus in "$here"/tests/fuzz/corpus/*/; do basename "$corpus"; done
}

# run TARGET FLAGS...: one target over a scratch corpus (new inputs) and its seeds.
run() {
  local target=$1
  shift
  local program="$dir/fuzz/$target"
  [ -x "$program" ] || { echo "fuzz: no target $target in $dir" >&2; return 1; }
  mkdir -p "$dir/corpus/$target" "$dir/findings"
  echo "fuzz: $target $*" >&2
  (cd "$dir/findings" && "$program" -artifact_prefix="$dir/findings/$target-" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 "$@" "$dir/corpus/$target" "$here/tests/fuzz/corpus/$target")
}

case "$mode" in
  build)
    build
    ;;
  smoke)
    build
    failed=()
    for t in $(targets); do
      run "$t" -max_total_time="${FUZZ_SMOKE_SECONDS:-3}" > "$dir/smoke-$t.log" 2>&1 || failed+=("$t")
      echo "fuzz: $t $(grep -E "stat::number_of_executed_units" "$dir/smoke-$t.log" | tr -s " " | cut -d" " -f2) runs" >&2
    done
    if [ ${#failed[@]} -gt 0 ]; then
      for t in "${failed[@]}"; do tail -40 "$dir/smoke-$t.log" >&2; done
      echo "fuzz: broken rules in ${failed[*]} (inputs in $dir/findings)" >&2
      exit 1
    fi
    ;;
  long)
    seconds=${3:-300}
    runs=${4:-0}
    forks=${5:-1}
    shift $(($# < 5 ? $# : 5))
    list=("$@")
    [ ${#list[@]} -gt 0 ] || mapfile -t list < <(targets)
    flags=(-max_total_time="$seconds")
    [ "$runs" -gt 0 ] && flags+=(-runs="$runs")
    [ "$forks" -gt 1 ] && flags+=(-fork="$forks" -ignore_crashes=1)
    status=0
    for t in "${list[@]}"; do
      start=$(date +%s)
      run "$t" "${flags[@]}" > "$dir/long-$t.log" 2>&1 || status=1
      echo "fuzz: $t $(( $(date +%s) - start )) s, $(grep -E 'stat::number_of_executed_units|^#[0-9]+' "$dir/long-$t.log" | tail -1)" >&2
    done
    ls "$dir/findings" | grep -v '^$' >&2 || true
    exit $status
    ;;
  *)
    sed -n '2,8p' "${BASH_SOURCE[0]}" >&2
    exit 2
    ;;
esac
