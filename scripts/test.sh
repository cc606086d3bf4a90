#!/usr/bin/env bash
# Checks the sources' formatting, builds every test with AddressSanitizer and
# UndefinedBehaviorSanitizer, runs clang-tidy over the program's sources and
# runs every test under ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh

# The project's own C++ sources as .clang-format says (scripts/format.sh
# formats them).
scripts/format.sh --check

build=build/test
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DTARVOLIN_SANITIZE=ON -DTARVOLIN_WERROR=ON >/dev/null
cmake --build "$build" -j"$(nproc)"
# The checks of .clang-tidy over the program's sources, as this build
# compiles them; a source that passed is checked again only once it or a
# header changed.
scripts/tidy.sh "$build"
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" --timeout 600

# Every fuzz target for a bounded time (seconds each); fuzz/run.sh SECONDS
# runs them longer.
fuzz/run.sh "${TARVOLIN_FUZZ_SECONDS:-60}"
