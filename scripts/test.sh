#!/usr/bin/env bash
# Checks the sources' formatting, builds every test with AddressSanitizer and
# UndefinedBehaviorSanitizer, runs clang-tidy over the program's sources, runs
# every test under ctest and each fuzz target for a bounded time.
#
# It keeps every core busy: clang-tidy and the fuzz targets' build run beside
# the test build, at a lower priority, and clang-tidy goes on while the tests
# run; ctest runs twice as many tests at once as there are cores, since many
# of them mostly wait; the fuzz targets run last, one a core.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
start=$SECONDS

# The project's own C++ sources as .clang-format says (scripts/format.sh
# formats them).
scripts/format.sh --check

build=build/test
generator=()
if [ ! -f "$build/CMakeCache.txt" ]; then generator=(-G Ninja); fi
cmake -S . -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Debug -DTARVOLIN_SANITIZE=ON \
  -DTARVOLIN_WERROR=ON -DTARVOLIN_PCH=ON >/dev/null
logs=$build/test-logs
mkdir -p "$logs"

# Background steps in process groups of their own, ended with the command.
set -m
end_background() {
  local group
  for group in $(jobs -p); do kill -- "-$group" 2>/dev/null || true; done
}
trap end_background EXIT
trap 'exit 130' INT TERM

# The checks of .clang-tidy over the program's sources, as this build
# compiles them (a source that passed is checked again only once it or a
# header changed), and the fuzz targets' build: in the background, with their
# output in $logs.
nice -n 10 scripts/tidy.sh "$build" >"$logs/tidy.log" 2>&1 &
tidy=$!
nice -n 10 fuzz/run.sh --build >"$logs/fuzz-build.log" 2>&1 &
fuzz_build=$!
# finish PID NAME: waits for a background step; on failure shows its output.
finish() {
  if ! wait "$1"; then
    cat "$logs/$2.log" >&2
    echo "test: $2 failed" >&2
    exit 1
  fi
  echo "test: $2 done at $((SECONDS - start)) s"
}

cmake --build "$build" -j"$(nproc)"
echo "test: build done at $((SECONDS - start)) s"
ctest --test-dir "$build" --output-on-failure -j"$((2 * $(nproc)))" --timeout 600
echo "test: ctest done at $((SECONDS - start)) s"
finish "$tidy" tidy
tail -n 1 "$logs/tidy.log"
finish "$fuzz_build" fuzz-build

# Every fuzz target for a bounded time (seconds each); fuzz/run.sh SECONDS
# runs them longer.
fuzz/run.sh "${TARVOLIN_FUZZ_SECONDS:-60}"
echo "test: done in $((SECONDS - start)) s"
