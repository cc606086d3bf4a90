#!/usr/bin/env bash
# Builds Tarvolin for installation and makes its Debian package,
# build/package/package/tarvolin_4.0.0_amd64.deb, and prints its path.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh

build=build/package
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
  -DTARVOLIN_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)"
(cd "$build" && cpack >/dev/null)
ls "$PWD/$build"/package/tarvolin_*.deb
