#!/usr/bin/env bash
# Builds the benchmarks in Release and runs every one of them. Arguments are
# passed to each benchmark program (e.g. --benchmark_filter=Read).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh

build=build/bench
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTARVOLIN_BENCH=ON -DTARVOLIN_TESTS=OFF \
  -DTARVOLIN_UI=OFF >/dev/null
cmake --build "$build" -j"$(nproc)"
for program in "$build"/bench/*_bench; do
  echo "== $(basename "$program")"
  "$program" "$@"
done
