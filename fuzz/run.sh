#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each one for a bounded time.
#
#   fuzz/run.sh [SECONDS]     seconds per target (default 60)
#
# Each target starts from its seeds in fuzz/corpus/<target>/ and from what
# earlier runs found (kept in the build folder). The script fails when a
# target finds a crash, a leak, a time-out or a broken property; the input
# that did it is left in the build folder's artifacts/ and named in the output.
#
# Environment:
#   TARVOLIN_FUZZ_BUILD   build folder (default build/fuzz)
#   TARVOLIN_FUZZ_ONLY    run only this target
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
build=${TARVOLIN_FUZZ_BUILD:-build/fuzz}

CC=clang CXX=clang++ cmake -S fuzz -B "$build" >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null

mkdir -p "$build/artifacts"
passed=0
failed=0
for seeds in fuzz/corpus/*/; do
  target=$(basename "$seeds")
  if [ -n "${TARVOLIN_FUZZ_ONLY:-}" ] && [ "$target" != "$TARVOLIN_FUZZ_ONLY" ]; then continue; fi
  found="$build/corpus/$target"
  mkdir -p "$found"
  log="$build/$target.log"
  if "$build/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=8192 \
      -print_final_stats=1 -artifact_prefix="$build/artifacts/$target-" \
      "$found" "$seeds" >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    echo "fuzz: $target: ${runs:-?} inputs in ${seconds} s, no failure"
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "fuzz: $target: FAILED; the log follows"
    tail -n 60 "$log"
  fi
done
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
