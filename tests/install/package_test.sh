#!/usr/bin/env bash
# The installation and the Debian package, as the system's own tools judge
# them:
#   - "cmake --install" into a temporary prefix puts every file in its
#     standard place, and the polkit action names the helper installed there;
#   - the desktop entry passes desktop-file-validate, the AppStream metadata
#     "appstreamcli validate --no-net";
#   - cpack builds tarvolin_4.0.0_amd64.deb, whose library dependencies were
#     computed (dpkg-shlibdeps), and lintian finds no error in it.
#
#   package_test.sh BUILD_DIR
#
# Skipped (77) when a tool is missing; scripts/deps.sh installs them all.
set -euo pipefail

fail() {
  echo "package test: FAILED: $*" >&2
  exit 1
}
for tool in desktop-file-validate appstreamcli lintian dpkg-deb dpkg-shlibdeps cpack; do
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

desktop-file-validate "$prefix/share/applications/$id.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$prefix/share/metainfo/$id.metainfo.xml" || fail "appstreamcli validate"

cpack --config "$build/CPackConfig.cmake" -B "$work/package" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; fail "cpack"; }
deb=$work/package/tarvolin_4.0.0_amd64.deb
[ -f "$deb" ] || { ls "$work/package" >&2; fail "no tarvolin_4.0.0_amd64.deb"; }
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for library in libc6 libstdc++6 libqt6widgets6 libqt6gui6 libqt6core6 libsndfile1 libasound2; do
  grep -q "\b$library\b" <<<"$depends" || fail "the dependencies lack $library"
done
contents=$(dpkg-deb -c "$deb")
grep -q ' \./usr/libexec/tarvolin/tarvolin-helper$' <<<"$contents" || fail "the helper is not in the package"
packaged_action=$(dpkg-deb --fsys-tarfile "$deb" |
  tar -xO ./usr/share/polkit-1/actions/org.tarvolin.change-hosts.policy)
grep -qF '>/usr/libexec/tarvolin/tarvolin-helper</annotate>' <<<"$packaged_action" ||
  fail "the packaged action does not name /usr/libexec/tarvolin/tarvolin-helper"

lintian --fail-on error --tag-display-limit 0 "$deb" || fail "lintian found errors"
echo "package test: passed"
