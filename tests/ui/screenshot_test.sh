#!/usr/bin/env bash
# The program on a virtual display: scripts/screenshot.sh must save a picture
# of its main window at the designed size, and the window must have drawn its
# controls (many colours, not one plain area). A termination signal must leave
# the hosts file where it was.
#
#   screenshot_test.sh PROGRAM PICTURE
set -euo pipefail
program="$1"
picture="$2"
root="$(cd "$(dirname "$0")/../.." && pwd)"

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

windows="$(mktemp -d)"
trap 'rm -rf "$windows"' EXIT
printf '127.0.0.1\tlocalhost\r\n192.0.2.10  www.example.com\r\n' >"$windows/hosts"
cp "$windows/hosts" "$windows/expected"
rm -f "$picture"

printed="$(TARVOLIN_WINDOWS_DIR="$windows" bash "$root/scripts/screenshot.sh" "$program" "$picture")"
[ "$printed" = "$picture" ] || fail "printed '$printed', expected '$picture'"
[ -s "$picture" ] || fail "no picture at $picture"

read -r width height < <(identify -format '%w %h\n' "$picture")
# 3735 x 5895 twips: 249 x 393 pixels at 96 dpi; allow for another dpi.
[ "$width" -ge 200 ] && [ "$width" -le 400 ] || fail "window width $width"
[ "$height" -ge 300 ] && [ "$height" -le 650 ] || fail "window height $height"
ratio=$(( height * 100 / width ))
[ "$ratio" -ge 150 ] && [ "$ratio" -le 165 ] || fail "window proportions $width x $height"

colours="$(identify -format '%k' "$picture")"
[ "$colours" -ge 12 ] || fail "only $colours colours: the window drew nothing"
spread="$(identify -format '%[fx:int(standard_deviation*1000)]' "$picture")"
[ "$spread" -ge 30 ] || fail "the picture is nearly uniform (spread $spread)"

cmp -s "$windows/hosts" "$windows/expected" || fail "the hosts file changed"
[ ! -e "$windows/host" ] || fail "an aside file was left"
echo "PASS: $picture ($width x $height, $colours colours)"
