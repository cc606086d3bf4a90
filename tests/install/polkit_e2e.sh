#!/usr/bin/env bash
# End to end, with the system's own polkit: Tarvolin installed into a
# temporary prefix and run as the user nobody changes the hosts file of a
# private /etc through the real pkexec, polkitd and a system bus of their own.
#
#   polkit_e2e.sh BUILD_DIR DRIVER
#
# BUILD_DIR is installed with "cmake --install --prefix"; DRIVER (the
# tarvolin-e2e program) is copied beside the installed program. Everything
# runs in the real-resolver test bed (private mount and network namespaces,
# a private /etc, the bed's own name server), in a PID namespace of its own
# as well, so that the bus and polkitd end with the test:
#   - /run is a tmpfs holding the bus's socket; /usr/share/polkit-1/actions a
#     tmpfs holding Tarvolin's action alone; /etc/polkit-1/rules.d (in the
#     private /etc) a rule that grants the action to nobody, then denies it.
#   - Granted: a Manual add is saved into /etc/hosts; Verify all moves the
#     file aside, so the look-ups come from the name server and not from the
#     file, and back.
#   - Killed: the program stopped while the helper reads the new contents,
#     then killed: the hosts file is the old one, whole.
#   - Limited: the helper run by nobody through pkexec --keep-cwd from a
#     folder of its own, with a 64 KB stack and unlimited core dumps, and
#     killed by SIGABRT: no file anywhere but the hosts files.
#   - Restore: "tarvolin --restore", without a display, puts the backup that
#     the save kept back as /etc/hosts through the helper, byte for byte.
#   - Denied: nothing changes, the message says the rights were not given,
#     and the exit's Yes leaves the program open; a restore is refused.
# Needs root; skipped (77) without it or without pkexec, polkitd or
# dbus-daemon. Nothing is left on the machine.
set -euo pipefail

skip() {
  echo "polkit e2e: SKIPPED: $*" >&2
  exit 77
}
fail() {
  echo "polkit e2e: FAILED: $*" >&2
  exit 1
}

here=$(cd "$(dirname "$0")" && pwd)
polkitd=/usr/lib/polkit-1/polkitd

if [ "${1:-}" != --inside ]; then
  [ "$#" -eq 2 ] || { echo "usage: polkit_e2e.sh BUILD_DIR DRIVER" >&2; exit 2; }
  build=$(cd "$1" && pwd)
  driver=$2
  [ "$(id -u)" -eq 0 ] || skip "needs root (private namespaces, the user nobody)"
  for tool in pkexec dbus-daemon dbus-send runuser unshare; do
    command -v "$tool" >/dev/null || skip "$tool is not installed (scripts/deps.sh installs it)"
  done
  [ -x "$polkitd" ] || skip "$polkitd is not installed (package polkitd)"
  [ -u "$(command -v pkexec)" ] || skip "pkexec is not setuid root here"
  unshare --mount --pid --fork true 2>/dev/null || skip "this system refuses new namespaces"

  prefix=$(mktemp -d /tmp/tarvolin-e2e.XXXXXX)
  trap 'rm -rf "$prefix"' EXIT
  chmod 755 "$prefix"
  cmake --install "$build" --prefix "$prefix" >"$prefix/install.log" ||
    { cat "$prefix/install.log" >&2; fail "cmake --install"; }
  install -m 755 "$driver" "$prefix/bin/tarvolin-e2e"
  printf '10.1.1.1  stale.test\n10.20.30.40  e2e.test\n' >"$prefix/hosts"
  printf 'stale.test 10.2.2.2\ne2e.test 10.3.3.3\n' >"$prefix/names"
  status=0
  E2E_PREFIX=$prefix NETBED_HOSTS=$prefix/hosts NETBED_TABLE=$prefix/names \
    NETBED_QUERY_LOG=$prefix/queries \
    bash "$here/../netbed/run-in-bed.sh" unshare --pid --fork --mount-proc -- \
    bash "$0" --inside || status=$?
  exit "$status"
fi

# ---- Inside the bed, in a PID namespace of its own. ----
prefix=$E2E_PREFIX
action=org.tarvolin.change-hosts
policy=$prefix/share/polkit-1/actions/$action.policy
helper=$prefix/libexec/tarvolin/tarvolin-helper
[ -f "$policy" ] || fail "the installed action is missing: $policy"
[ -x "$helper" ] || fail "the installed helper is missing: $helper"
grep -q "<annotate key=\"org.freedesktop.policykit.exec.path\">$helper</annotate>" "$policy" ||
  fail "the action does not name the installed helper $helper"
grep -q '<allow_active>auth_admin_keep</allow_active>' "$policy" || fail "the action's default"

# The bus and polkit of this test alone.
mount -t tmpfs tarvolin-e2e-run /run
mkdir -p /run/dbus
mount -t tmpfs tarvolin-e2e-actions /usr/share/polkit-1/actions
cp "$policy" /usr/share/polkit-1/actions/
mkdir -p /etc/polkit-1/rules.d
rules=/etc/polkit-1/rules.d/00-tarvolin-e2e.rules
dbus-daemon --system --fork
polkit_pid=""
start_polkit() {
  # $1: what the rule answers nobody for the action.
  cat >"$rules" <<RULES
polkit.addRule(function(action, subject) {
  if (action.id == "$action" && subject.user == "nobody") return polkit.Result.$1;
});
RULES
  if [ -n "$polkit_pid" ]; then
    kill "$polkit_pid"
    wait "$polkit_pid" 2>/dev/null || true
  fi
  "$polkitd" --no-debug >/dev/null 2>&1 &
  polkit_pid=$!
  for _ in $(seq 1 200); do
    if dbus-send --system --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.freedesktop.PolicyKit1 2>/dev/null |
        grep -q 'boolean true'; then
      return 0
    fi
    sleep 0.05
  done
  fail "polkitd did not come up on the bus"
}

# nobody's home and run-time folder, inside the prefix that the test removes.
home=$prefix/home
mkdir -m 700 "$home" "$home/run"
chown -R nobody: "$home"
run_as_nobody() {
  runuser -u nobody -- env -i HOME="$home" XDG_RUNTIME_DIR="$home/run" PATH=/usr/bin:/bin \
    LANG=C.UTF-8 QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 \
    "$prefix/bin/tarvolin-e2e" "$@"
}
# The installed program's command line, as nobody, without a display.
tarvolin_as_nobody() {
  runuser -u nobody -- env -i HOME="$home" XDG_RUNTIME_DIR="$home/run" PATH=/usr/bin:/bin \
    LANG=C.UTF-8 ASAN_OPTIONS=detect_leaks=0 "$prefix/bin/tarvolin" "$@"
}
backups=$home/.local/state/tarvolin/backups
expect_line() {
  grep -qxF -- "$1" <<<"$2" || fail "expected the line \"$1\" in:
$2"
}
state() { stat -c '%U:%G %a' /etc/hosts; }
# The hosts file as it stands.
hosts_text() { cat /etc/hosts; }

# ---- Granted. ----
start_polkit YES
before=$(hosts_text)
cp /etc/hosts "$prefix/before.hosts"
out=$(run_as_nobody add 10.40.50.60 saved.test)
echo "$out"
expect_line "ini $home/.config/tarvolin\\tarvolin.ini" "$out"
expect_line "message The site 'saved.test  10.40.50.60' was added to the hosts file" "$out"
[ "$(grep -c '^message ' <<<"$out")" -eq 1 ] || fail "a message besides the add's"
expect_line "done" "$out"
[ "$(hosts_text)" = "$before"$'\n10.40.50.60  saved.test' ] ||
  fail "the hosts file after the save: $(cat /etc/hosts)"
[ "$(state)" = "root:root 644" ] || fail "the hosts file's owner and mode: $(state)"
ls -A /etc | grep -q '^\.hosts\.' && fail "a temporary file was left in /etc"
# The settings: in nobody's configuration directory, the user's alone.
[ "$(stat -c '%U %a' "$home/.config/tarvolin")" = "nobody 700" ] ||
  fail "the configuration directory: $(stat -c '%U %a' "$home/.config/tarvolin")"
grep -qx 'flhenabled=1' "$home/.config/tarvolin/tarvolin.ini" ||
  fail "the preferences were not saved: $(cat "$home/.config/tarvolin/tarvolin.ini" 2>&1)"
[ ! -e "$prefix/bin/tarvolin.ini" ] || fail "an INI file beside the installed program"

saved=$(cat /etc/hosts)
: >"$prefix/queries"
out=$(run_as_nobody verify)
echo "$out"
# The hosts file said 10.1.1.1 and 10.20.30.40: these answers came from the
# name server, so the file was aside while the look-ups ran.
expect_line "entry 10.2.2.2  stale.test" "$out"
expect_line "entry 10.3.3.3  e2e.test" "$out"
grep -q '^stale.test ' "$prefix/queries" || fail "the name server was not asked"
[ -f /etc/hosts ] && [ ! -e /etc/host ] || fail "the hosts file was not moved back"
[ "$(cat /etc/hosts)" = "$saved" ] || fail "Verify all changed the file"
[ "$(state)" = "root:root 644" ] || fail "the hosts file's owner and mode: $(state)"

# ---- Restore: the save kept the file before it; it comes back. ----
[ "$(stat -c '%U %a' "$backups")" = "nobody 700" ] ||
  fail "the backups folder: $(stat -c '%U %a' "$backups" 2>&1)"
mapfile -t kept < <(ls "$backups")
[ "${#kept[@]}" -eq 1 ] || fail "one backup after the save, not: ${kept[*]}"
zcat "$backups/${kept[0]}" | cmp -s - "$prefix/before.hosts" || fail "the backup is not the file before the save"
out=$(tarvolin_as_nobody --backups)
echo "$out"
[[ "$out" =~ ^${kept[0]}\ \ [0-9-]+\ [0-9:]+\ [+-][0-9]{4}\ \ 2\ lines$ ]] || fail "the list of backups"
out=$(tarvolin_as_nobody --restore "${kept[0]}") || fail "the restore failed: $out"
echo "$out"
cmp -s /etc/hosts "$prefix/before.hosts" || fail "the restored file: $(cat /etc/hosts)"
[ "$(state)" = "root:root 644" ] || fail "the hosts file's owner and mode: $(state)"
newest=$(ls "$backups" | sort | tail -1)
expect_line "The backup ${kept[0]} was put back as the hosts file /etc/hosts. The file it replaced is kept as the backup $newest." "$out"
# And undone.
tarvolin_as_nobody --restore "$newest" >/dev/null || fail "the restore of $newest failed"
[ "$(cat /etc/hosts)" = "$saved" ] || fail "the restore was not undone: $(cat /etc/hosts)"

# ---- The program ended while the helper reads: the old file stays whole. ----
# A million lines to hand over. The program is stopped as soon as pkexec (or
# already the helper) runs, so the helper can get no more than the pipe
# holds, and killed once the helper runs: its input ends short of what was
# announced, and it changes nothing.
awk 'BEGIN {for (i = 0; i < 1000000; i++) printf "0.0.0.0 ad%d.blocked.test\n", i}' >/etc/hosts
old_sum=$(sha256sum </etc/hosts)
run_as_nobody add 10.50.60.70 killed.test >"$prefix/killed.out" 2>&1 &
runner=$!
program=""
for _ in $(seq 1 12000); do
  if pgrep -x pkexec >/dev/null || pgrep -f "^$helper " >/dev/null; then
    program=$(pgrep -x tarvolin-e2e || true)
    [ -n "$program" ] && kill -STOP "$program"
    break
  fi
  kill -0 "$runner" 2>/dev/null || break
  sleep 0.002
done
[ -n "$program" ] || fail "the save did not ask for rights: $(cat "$prefix/killed.out")"
for _ in $(seq 1 1000); do
  pgrep -f "^$helper " >/dev/null && break
  sleep 0.01
done
pgrep -f "^$helper " >/dev/null || fail "the helper did not start"
# runuser stops itself when its child stops: it goes on once the child is gone.
parent=$(awk '{print $4}' "/proc/$program/stat")
kill -KILL "$program"
kill -CONT "$parent" 2>/dev/null || true
wait "$runner" 2>/dev/null || true
for _ in $(seq 1 1000); do
  pgrep -f "^$helper " >/dev/null || break
  sleep 0.01
done
pgrep -f "^$helper " >/dev/null && fail "the helper still runs after the program's end"
[ "$(sha256sum </etc/hosts)" = "$old_sum" ] ||
  fail "the hosts file changed after the program was killed mid-save: $(wc -l </etc/hosts) lines"
[ "$(state)" = "root:root 644" ] || fail "the hosts file's owner and mode: $(state)"
ls -A /etc | grep -q '^\.hosts\.' && fail "a temporary file was left in /etc"
echo "killed while the helper read: the hosts file is the old one, whole"
printf '%s\n' "$saved" >/etc/hosts

# ---- The caller's limits and folder: no file but the hosts files. ----
# nobody runs the helper through pkexec --keep-cwd from a folder of its own,
# with a 64 KB stack and unlimited core dumps: it works, and when it dies of
# a signal that dumps core it leaves no file there, in "/" (its working
# folder) or in /etc.
folder=$home/cwd
mkdir -m 777 "$folder"
etc_before=$(ls -A /etc | grep -vx 'hosts' || true)
root_before=$(ls -A /)
# As nobody, from the folder, with those limits: pkexec --keep-cwd ARGS...
limited() {
  runuser -u nobody -- env -i PATH=/usr/bin:/bin bash -c \
    'cd "$1" && ulimit -c unlimited && ulimit -s 64 && shift && exec pkexec --keep-cwd "$@"' \
    limited "$folder" "$@"
}
status=0
out=$(printf 'abc' | limited "$helper" replace 5:0123456789abcdef 2>&1) || status=$?
echo "$out"
[ "$status" -eq 2 ] || fail "the helper with a small stack ended with status $status"
expect_line "tarvolin-helper: the new contents ended after 3 of the 5 bytes announced" "$out"
# Stalled on its input, then killed by a signal that dumps core.
{ sleep 20; } | limited "$helper" replace 5:0123456789abcdef >/dev/null 2>&1 &
runner=$!
stalled=""
for _ in $(seq 1 500); do
  stalled=$(pgrep -f "^$helper replace" || true)
  [ -n "$stalled" ] && break
  sleep 0.01
done
[ -n "$stalled" ] || fail "the stalled helper did not start"
# Both set first thing, one after the other.
for _ in $(seq 1 500); do
  grep -q '^Max core file size  *0  *0 ' "/proc/$stalled/limits" &&
    [ "$(readlink "/proc/$stalled/cwd")" = / ] && break
  sleep 0.01
done
grep -q '^Max core file size  *0  *0 ' "/proc/$stalled/limits" ||
  fail "the helper may dump core: $(grep 'core' "/proc/$stalled/limits")"
[ "$(readlink "/proc/$stalled/cwd")" = / ] || fail "the helper works in $(readlink "/proc/$stalled/cwd")"
kill -ABRT "$stalled"
wait "$runner" 2>/dev/null || true
[ -z "$(ls -A "$folder")" ] || fail "the helper left files in its caller's folder: $(ls -A "$folder")"
[ "$(ls -A /)" = "$root_before" ] || fail "the helper left a file in /: $(ls -A /)"
[ "$(ls -A /etc | grep -vx 'hosts' || true)" = "$etc_before" ] ||
  fail "the helper left a file in /etc: $(ls -A /etc)"
[ "$(cat /etc/hosts)" = "$saved" ] || fail "the limited helper changed the hosts file"
echo "a small stack, core dumps and the caller's folder: no file but the hosts files"

# ---- Denied. ----
start_polkit NO
not_given="The hosts file /etc/hosts could not be saved: administrator rights are needed to change the hosts file, and they were not given"
out=$(run_as_nobody add 10.70.80.90 denied.test)
echo "$out"
expect_line "message $not_given" "$out"
expect_line "entry 10.70.80.90  denied.test" "$out"
[ "$(cat /etc/hosts)" = "$saved" ] || fail "the denied save changed the file"

out=$(run_as_nobody exit-yes 10.70.80.90 denied.test)
echo "$out"
expect_line "message $not_given" "$out"
expect_line "open" "$out"
[ "$(cat /etc/hosts)" = "$saved" ] || fail "the denied exit changed the file"

out=$(run_as_nobody verify)
echo "$out"
[ -f /etc/hosts ] && [ ! -e /etc/host ] || fail "the denied Verify all moved the file"
[ "$(cat /etc/hosts)" = "$saved" ] || fail "the denied Verify all changed the file"

status=0
out=$(tarvolin_as_nobody --restore "${kept[0]}" 2>&1) || status=$?
echo "$out"
[ "$status" -eq 1 ] || fail "the denied restore ended with status $status"
[[ "$out" == *"administrator rights are needed to change the hosts file, and they were not given"* ]] ||
  fail "the denied restore's reason"
[ "$(cat /etc/hosts)" = "$saved" ] || fail "the denied restore changed the file"
ls -A /etc | grep -q '^\.hosts\.' && fail "a temporary file was left in /etc"

echo "polkit e2e: passed"
