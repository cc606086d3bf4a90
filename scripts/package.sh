#!/usr/bin/env bash
# Builds Tarvolin for installation (the same build as scripts/run.sh) and
# makes its Debian package, build/release/package/tarvolin_4.0.0_amd64.deb,
# whose path it prints once lintian has found nothing in it (no tag, down to
# the pedantic and informational ones: the hardening among them).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh

build=build/release
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVOLIN_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)"
(cd "$build" && cpack >/dev/null)
deb=$PWD/$build/package/tarvolin_4.0.0_amd64.deb
lintian --pedantic --display-info --fail-on error,warning,info,pedantic "$deb" >&2
echo "$deb"
