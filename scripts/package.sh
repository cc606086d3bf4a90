#!/usr/bin/env bash
# Builds Tarvolin for installation (the same build as scripts/run.sh) and
# makes its Debian package, build/release/package/tarvolin_4.0.0_amd64.deb,
# whose path it prints.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh

build=build/release
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVOLIN_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)"
(cd "$build" && cpack >/dev/null)
ls "$PWD/$build"/package/tarvolin_*.deb
