#!/usr/bin/env bash
# Builds Tarvolin and starts it on the current display. With no display it
# runs on a virtual one, saves a screenshot of the window and ends.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh

build=build/release
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVOLIN_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target tarvolin
program="$build/ui/tarvolin"

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$program"
fi
exec scripts/screenshot.sh "$program"
