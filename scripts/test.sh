#!/usr/bin/env bash
# Builds every test with AddressSanitizer and UndefinedBehaviorSanitizer and
# runs them all under ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh

build=build/test
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DTARVOLIN_SANITIZE=ON -DTARVOLIN_WERROR=ON >/dev/null
cmake --build "$build" -j"$(nproc)"
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" --timeout 600

# Every fuzz target for a bounded time (seconds each); fuzz/run.sh SECONDS
# runs them longer.
fuzz/run.sh "${TARVOLIN_FUZZ_SECONDS:-60}"
