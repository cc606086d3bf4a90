#!/usr/bin/env bash
# The installation and the Debian package, as the system's own tools judge
# them:
#   - "cmake --install" into a temporary prefix puts every file in its
#     standard place, and the polkit action names the helper installed there
#     by its normalised real path, whatever form the prefix was given in; the
#     action keeps the rights only in the active session;
#   - the licence: LICENSE is the GPL-3 text Debian ships, the copyright file
#     is machine-readable and points to it, the metadata names it;
#   - the desktop entry passes desktop-file-validate and names the window's
#     X11 class, the AppStream metadata "appstreamcli validate --no-net";
#   - the manual page is installed compressed and man finds nothing wrong;
#   - the installed program's command line, without a display: --help,
#     --version, --backups and --restore, an unknown option, an argument,
#     options that exclude each other, and no graphical session, each with
#     its status and text;
#   - cpack builds tarvolin_4.0.0_amd64.deb, whose library dependencies were
#     computed (dpkg-shlibdeps) and which recommends pkexec and Qt's Wayland
#     plugin, and "lintian --pedantic" finds nothing in it, down to its
#     informational tags (a build without optimisation cannot have the
#     fortified functions, so there, and there alone, that one hardening tag
#     is let through).
#
#   package_test.sh BUILD_DIR
#
# Skipped (77) when a tool is missing; scripts/deps.sh installs them all.
set -euo pipefail

fail() {
  echo "package test: FAILED: $*" >&2
  exit 1
}
for tool in desktop-file-validate appstreamcli lintian dpkg-deb dpkg-shlibdeps cpack man; do
  command -v "$tool" >/dev/null ||
    { echo "package test: SKIPPED: $tool is not installed (scripts/deps.sh installs it)" >&2; exit 77; }
done

build=$(cd "$1" && pwd)
work=$(mktemp -d /tmp/tarvolin-package.XXXXXX)
trap 'rm -rf "$work"' EXIT

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.log" ||
  { cat "$work/install.log" >&2; fail "cmake --install"; }
id=org.tarvolin.Tarvolin
expected=(
  bin/tarvolin
  libexec/tarvolin/tarvolin-helper
  share/tarvolin/tarvolin.hlp
  share/polkit-1/actions/org.tarvolin.change-hosts.policy
  "share/applications/$id.desktop"
  "share/metainfo/$id.metainfo.xml"
  "share/icons/hicolor/scalable/apps/$id.svg"
  share/doc/tarvolin/copyright
  share/doc/tarvolin/changelog.gz
  share/man/man1/tarvolin.1.gz
)
for size in 16 24 32 48 64 128 256; do
  expected+=("share/icons/hicolor/${size}x${size}/apps/$id.png")
done
for file in "${expected[@]}"; do
  [ -f "$prefix/$file" ] || fail "not installed: $file"
done
[ -x "$prefix/bin/tarvolin" ] && [ -x "$prefix/libexec/tarvolin/tarvolin-helper" ] ||
  fail "the programs are not executable"
grep -qF "<annotate key=\"org.freedesktop.policykit.exec.path\">$prefix/libexec/tarvolin/tarvolin-helper</annotate>" \
  "$prefix/share/polkit-1/actions/org.tarvolin.change-hosts.policy" ||
  fail "the polkit action does not name the installed helper"
for size in 16 24 32 48 64 128 256; do
  [[ "$(file -b "$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png")" == *"$size x $size"* ]] ||
    fail "the ${size}x${size} icon is not that size"
done

# The action for other forms of the prefix, with the packaging folder's own
# installation (run from $work): a trailing "/", "//", "." and ".." parts, a
# relative prefix, a link.
root=$(cd "$(dirname "$0")/../.." && pwd)
mkdir -p "$work/real/libexec/tarvolin"
ln -s real "$work/link"
while read -r given installed helper; do
  (cd "$work" && cmake -DCMAKE_INSTALL_PREFIX="$given" -P "$build/packaging/cmake_install.cmake") \
    >"$work/install.log" || { cat "$work/install.log" >&2; fail "cmake --install --prefix $given"; }
  named=$(sed -n 's/.*exec\.path">\([^<]*\)<.*/\1/p' \
    "$work/$installed/share/polkit-1/actions/org.tarvolin.change-hosts.policy")
  [ "$named" = "$work/$helper" ] ||
    fail "the prefix \"$given\": the action names $named, not $work/$helper"
done <<FORMS
$work/forms/a/ forms/a forms/a/libexec/tarvolin/tarvolin-helper
$work//forms/./b/ forms/b forms/b/libexec/tarvolin/tarvolin-helper
$work/forms/c/../d forms/d forms/d/libexec/tarvolin/tarvolin-helper
forms/e forms/e forms/e/libexec/tarvolin/tarvolin-helper
$work/link link real/libexec/tarvolin/tarvolin-helper
FORMS
policy=$prefix/share/polkit-1/actions/org.tarvolin.change-hosts.policy
for rights in "allow_any>auth_admin<" "allow_inactive>auth_admin<" "allow_active>auth_admin_keep<"; do
  grep -qF "<$rights" "$policy" || fail "the action's defaults lack <$rights/"
done

# The licence.
cmp -s "$root/LICENSE" /usr/share/common-licenses/GPL-3 || fail "LICENSE is not the GPL-3 text"
grep -qx 'SPDX-License-Identifier: GPL-3.0-or-later' "$root/README.md" || fail "no SPDX line in the README"
copyright=$prefix/share/doc/tarvolin/copyright
for line in 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
  'Files: *' 'License: GPL-3+' ' version 3 can be found in "/usr/share/common-licenses/GPL-3".'; do
  grep -qxF "$line" "$copyright" || fail "the copyright file lacks the line \"$line\""
done
metainfo=$prefix/share/metainfo/$id.metainfo.xml
for element in '<project_license>GPL-3.0-or-later</project_license>' \
  '<metadata_license>CC0-1.0</metadata_license>' '<developer_name>'; do
  grep -qF "$element" "$metainfo" || fail "the metadata lacks $element"
done
grep -A1 '<release version="4.0.0"' "$metainfo" | grep -q '<description>' ||
  fail "the release has no description"
grep -qi 'https\?://' "$metainfo" && fail "the metadata names a web address"

desktop-file-validate "$prefix/share/applications/$id.desktop" || fail "desktop-file-validate"
grep -qx 'StartupWMClass=tarvolin' "$prefix/share/applications/$id.desktop" ||
  fail "the desktop entry does not name the window's class (StartupWMClass=tarvolin)"
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate"

# The manual page: gzip, named for section 1, clean as man reads it.
manual=$prefix/share/man/man1/tarvolin.1.gz
[[ "$(file -b "$manual")" == "gzip compressed data"* ]] || fail "the manual page is not compressed"
warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$manual" 2>&1 >"$work/manual.txt")
[ -z "$warnings" ] || fail "man warns about the manual page: $warnings"
for section in NAME SYNOPSIS DESCRIPTION OPTIONS KEYS "EXIT STATUS" FILES ENVIRONMENT "SEE ALSO"; do
  grep -qx "$section" "$work/manual.txt" || fail "the manual page has no $section section"
done
for word in /etc/hosts /etc/host tarvolin.ini TARVOLIN_WINDOWS_DIR XDG_CONFIG_HOME XDG_STATE_HOME \
  tarvolin/backups 'hosts(5)' 'pkexec(1)'; do
  grep -qF -- "$word" "$work/manual.txt" || fail "the manual page does not name $word"
done

# The command line, with no display at all.
usage="Usage: tarvolin [options]
Keeps the addresses of your favourite sites in the system's hosts file.

Options:
  -h, --help        Shows this help and ends.
  -v, --version     Shows the version and ends.
  --backups         Lists the backups of the hosts file, newest first, and
                    ends.
  --restore <name>  Puts backup <name> back as the hosts file, keeping a backup
                    of it first."
no_session="tarvolin: Tarvolin needs a graphical session (X11, or Wayland with Qt's Wayland \
plugin), and none could be opened."
mkdir "$work/windows" "$work/run"
printf '127.0.0.1  localhost\n' >"$work/windows/hosts"
# expect STATUS STDOUT STDERR [VARIABLE=VALUE...] [-- ARGUMENTS...]
expect() {
  local status=0 want_status=$1 want_out=$2 want_err=$3 settings=()
  shift 3
  while [ $# -gt 0 ] && [ "$1" != -- ]; do
    settings+=("$1")
    shift
  done
  [ $# -gt 0 ] && shift
  env -u DISPLAY -u WAYLAND_DISPLAY -u WAYLAND_SOCKET -u QT_QPA_PLATFORM \
    XDG_RUNTIME_DIR="$work/run" TARVOLIN_WINDOWS_DIR="$work/windows" XDG_CONFIG_HOME="$work/config" \
    XDG_STATE_HOME="$work/state" \
    "${settings[@]}" "$prefix/bin/tarvolin" "$@" >"$work/out" 2>"$work/err" || status=$?
  [ "$status" = "$want_status" ] && [ "$(cat "$work/out")" = "$want_out" ] &&
    [ "$(cat "$work/err")" = "$want_err" ] ||
    fail "tarvolin $* (${settings[*]}): status $status, not $want_status; stdout:
$(cat "$work/out")
stderr:
$(cat "$work/err")"
}
expect 0 "$usage" "" -- --help
expect 0 "$usage" "" -- -h
expect 0 "Tarvolin 4.0" "" -- --version
expect 0 "Tarvolin 4.0" "" -- -v
expect 2 "" "tarvolin: Unknown option 'frobnicate'.
$usage" -- --frobnicate
expect 2 "" "tarvolin: Unexpected argument 'somewhere'.
$usage" -- somewhere
expect 2 "" "tarvolin: The options --backups and --restore exclude each other.
$usage" -- --restore hosts-20260101T000000Z.gz --backups
expect 2 "" "tarvolin: The option --restore may be given only once.
$usage" -- --restore a --restore b
for platform in "" xcb wayland "wayland;xcb"; do
  expect 1 "" "$no_session" QT_QPA_PLATFORM="$platform"
done
expect 1 "" "$no_session" DISPLAY=:99999 WAYLAND_DISPLAY=nothing-here
cmp -s "$work/windows/hosts" <(printf '127.0.0.1  localhost\n') || fail "the hosts file changed"
# The backups, without a display: none yet; a refused name changes nothing.
expect 0 "No backups of the hosts file are kept in $work/state/tarvolin/backups yet: the first \
change of the hosts file in a run keeps one, but a new, empty hosts file has nothing to keep." "" \
  -- --backups
expect 1 "" "tarvolin: \"../hosts\" is not the name of a backup: backups are named \
hosts-YYYYMMDDTHHMMSSZ.gz, as tarvolin --backups lists them. The hosts file was not changed." \
  -- --restore ../hosts
mkdir -p "$work/state/tarvolin/backups"
printf '127.0.0.1  localhost\n10.0.0.1  restored.test\n' | gzip >"$work/state/tarvolin/backups/hosts-20260101T000000Z.gz"
# Each time with its offset from UTC, the name's own time zone.
expect 0 "hosts-20260101T000000Z.gz  2026-01-01 00:00:00 +0000  2 lines" "" TZ=UTC0 -- --backups
expect 0 "hosts-20260101T000000Z.gz  2026-01-01 05:30:00 +0530  2 lines" "" TZ=IST-5:30 -- --backups
out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u WAYLAND_SOCKET -u QT_QPA_PLATFORM \
  XDG_RUNTIME_DIR="$work/run" TARVOLIN_WINDOWS_DIR="$work/windows" XDG_STATE_HOME="$work/state" \
  "$prefix/bin/tarvolin" --restore hosts-20260101T000000Z.gz) || fail "the restore failed: $out"
[[ "$out" == "The backup hosts-20260101T000000Z.gz was put back as the hosts file $work/windows/hosts. \
The file it replaced is kept as the backup hosts-"*Z.gz. ]] || fail "the restore said: $out"
zcat "$work/state/tarvolin/backups/hosts-20260101T000000Z.gz" | cmp -s - "$work/windows/hosts" ||
  fail "the restored hosts file: $(cat "$work/windows/hosts")"

cpack --config "$build/CPackConfig.cmake" -B "$work/package" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; fail "cpack"; }
deb=$work/package/tarvolin_4.0.0_amd64.deb
[ -f "$deb" ] || { ls "$work/package" >&2; fail "no tarvolin_4.0.0_amd64.deb"; }
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for library in libc6 libstdc++6 libqt6widgets6 libqt6gui6 libqt6core6 libsndfile1 libasound2 zlib1g; do
  grep -q "\b$library\b" <<<"$depends" || fail "the dependencies lack $library"
done
recommends=$(dpkg-deb -f "$deb" Recommends)
[ "$recommends" = "pkexec, qt6-wayland" ] || fail "Recommends: $recommends"
dpkg-deb -f "$deb" Homepage | grep -q . && fail "the control file names a homepage"
contents=$(dpkg-deb -c "$deb")
grep -q ' \./usr/libexec/tarvolin/tarvolin-helper$' <<<"$contents" || fail "the helper is not in the package"
packaged_action=$(dpkg-deb --fsys-tarfile "$deb" |
  tar -xO ./usr/share/polkit-1/actions/org.tarvolin.change-hosts.policy)
grep -qF '>/usr/libexec/tarvolin/tarvolin-helper</annotate>' <<<"$packaged_action" ||
  fail "the packaged action does not name /usr/libexec/tarvolin/tarvolin-helper"

# Every tag lintian has, down to the pedantic ones and the informational.
lintian --pedantic --display-info --fail-on none --tag-display-limit 0 "$deb" \
  >"$work/lintian.log" 2>&1 || { cat "$work/lintian.log" >&2; fail "lintian did not run"; }
cat "$work/lintian.log"
allowed='^$'
if grep -qE '^(CMAKE_BUILD_TYPE:STRING=(Debug|)|TARVOLIN_SANITIZE:BOOL=ON)$' "$build/CMakeCache.txt"; then
  allowed='^I: tarvolin: hardening-no-fortify-functions '
fi
grep -E '^[EWIPX]: ' "$work/lintian.log" | grep -vE "$allowed" && fail "lintian found the tags above"

echo "package test: passed"
