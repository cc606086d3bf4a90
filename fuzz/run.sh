#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each one for a bounded time.
#
#   fuzz/run.sh [SECONDS]     seconds per target (default 60)
#   fuzz/run.sh --build       builds them and runs none
#
# Each target starts from its seeds in fuzz/corpus/<target>/ and from what
# earlier runs found (kept in the build folder). Targets run side by side, one
# a core, so each has a core of its own for its whole time. The script fails
# when a target finds a crash, a leak, a time-out or a broken property; the
# input that did it is left in the build folder's artifacts/ and named in the
# output.
#
# Environment:
#   TARVOLIN_FUZZ_BUILD   build folder (default build/fuzz)
#   TARVOLIN_FUZZ_ONLY    run only this target
#   TARVOLIN_FUZZ_JOBS    targets at a time (default: the number of cores)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
build=${TARVOLIN_FUZZ_BUILD:-build/fuzz}
jobs=${TARVOLIN_FUZZ_JOBS:-$(nproc)}

generator=()
if [ ! -f "$build/CMakeCache.txt" ] && command -v ninja >/dev/null; then generator=(-G Ninja); fi
CC=clang CXX=clang++ cmake -S fuzz -B "$build" "${generator[@]}" >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null
if [ "$seconds" = --build ]; then exit 0; fi

# fuzz TARGET: runs it, and leaves its verdict in $build/TARGET.verdict.
fuzz() {
  local target=$1 seeds=fuzz/corpus/$1 found=$build/corpus/$1 log=$build/$1.log runs
  mkdir -p "$found"
  if "$build/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=8192 \
      -print_final_stats=1 -artifact_prefix="$build/artifacts/$target-" \
      "$found" "$seeds" >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    echo "fuzz: $target: ${runs:-?} inputs in ${seconds} s, no failure" >"$build/$target.verdict"
  else
    echo "fuzz: $target: FAILED; the log follows" >"$build/$target.verdict"
    tail -n 60 "$log" >>"$build/$target.verdict"
  fi
}

mkdir -p "$build/artifacts"
targets=()
for seeds in fuzz/corpus/*/; do
  target=$(basename "$seeds")
  if [ -n "${TARVOLIN_FUZZ_ONLY:-}" ] && [ "$target" != "$TARVOLIN_FUZZ_ONLY" ]; then continue; fi
  targets+=("$target")
  rm -f "$build/$target.verdict"
done
running=0
for target in "${targets[@]}"; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  fuzz "$target" &
  running=$((running + 1))
done
wait

passed=0
failed=0
for target in "${targets[@]}"; do
  cat "$build/$target.verdict" 2>/dev/null || echo "fuzz: $target: FAILED; it gave no verdict"
  if grep -q '^fuzz: [^ ]*: FAILED' "$build/$target.verdict" 2>/dev/null ||
    [ ! -f "$build/$target.verdict" ]; then
    failed=$((failed + 1))
  else
    passed=$((passed + 1))
  fi
done
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
