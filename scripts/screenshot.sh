#!/usr/bin/env bash
# Runs a Tarvolin program on a virtual display (Xvfb), waits until its main
# window is on screen, saves a picture of that window, prints the picture's
# path and ends the program with SIGTERM.
#
#   scripts/screenshot.sh PROGRAM [PICTURE]
#
# PICTURE defaults to build/screenshot.png in the project's folder.
set -euo pipefail

if [ $# -lt 1 ]; then
  echo "usage: $0 PROGRAM [PICTURE]" >&2
  exit 2
fi
root="$(cd "$(dirname "$0")/.." && pwd)"
program="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
picture="${2:-$root/build/screenshot.png}"
mkdir -p "$(dirname "$picture")"
picture="$(cd "$(dirname "$picture")" && pwd)/$(basename "$picture")"

for tool in Xvfb xwininfo import; do
  if ! command -v "$tool" >/dev/null; then
    echo "$0: $tool is missing (scripts/deps.sh installs it)" >&2
    exit 1
  fi
done

work="$(mktemp -d)"
xvfb_pid=""
program_pid=""
cleanup() {
  if [ -n "$program_pid" ] && kill -0 "$program_pid" 2>/dev/null; then
    kill -TERM "$program_pid" 2>/dev/null || true
    wait "$program_pid" 2>/dev/null || true
  fi
  if [ -n "$xvfb_pid" ]; then
    kill -TERM "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# A free display: Xvfb tells its number through -displayfd. -noreset: a server
# that resets when its last client leaves refuses the connections made while it
# resets, and this script's own look at the screen is such a last client.
exec 3>"$work/display"
Xvfb -displayfd 3 -noreset -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 1 100); do
  [ -s "$work/display" ] && break
  sleep 0.1
done
if [ ! -s "$work/display" ]; then
  echo "$0: Xvfb did not start:" >&2
  cat "$work/xvfb.log" >&2
  exit 1
fi
export DISPLAY=":$(head -n1 "$work/display")"
unset WAYLAND_DISPLAY
export QT_QPA_PLATFORM=xcb

"$program" >"$work/program.log" 2>&1 &
program_pid=$!

# The main window's caption starts with "Tarvolin V".
window=""
for _ in $(seq 1 300); do
  if ! kill -0 "$program_pid" 2>/dev/null; then
    echo "$0: the program ended before its window showed:" >&2
    cat "$work/program.log" >&2
    exit 1
  fi
  window="$(xwininfo -root -tree 2>/dev/null | sed -n 's/^ *\(0x[0-9a-f]*\) "Tarvolin V[^"]*".*/\1/p' | head -n1)"
  if [ -n "$window" ] && xwininfo -id "$window" 2>/dev/null | grep -q 'Map State: IsViewable'; then
    break
  fi
  window=""
  sleep 0.1
done
if [ -z "$window" ]; then
  echo "$0: the main window did not show" >&2
  cat "$work/program.log" >&2
  exit 1
fi
# Let the window finish drawing.
sleep 1
import -window "$window" "$picture"
echo "$picture"

kill -TERM "$program_pid" 2>/dev/null || true
wait "$program_pid" 2>/dev/null || true
program_pid=""
exit 0
