#!/usr/bin/env bash
# Runs a command inside the real-resolver test bed: a private mount and
# network namespace whose resolver sees only the bed's own hosts file and the
# bed's own name server, never the machine's files or network.
#
#   [VAR=value ...] run-in-bed.sh COMMAND [ARGS...]
#
# The exit code is the command's. Needs root and unshare(1); without them it
# prints why and exits with 77, which the bed's tests declare as "skipped".
#
# Inside the bed:
#   - the loopback interface is up, and a default route through it makes the
#     dial-up test read "connected" (unless NETBED_NO_ROUTE=1);
#   - /etc is a private, writable overlay of the machine's /etc (a copy where
#     overlays are not available): changes, renames included, stay in the bed.
#     Its hosts file is NETBED_HOSTS (default: localhost only), resolv.conf
#     names 127.0.0.1 alone and nsswitch.conf says "hosts: files dns";
#   - the name server NETBED_SERVER (the netbed_dns program) answers on
#     127.0.0.1:53 from NETBED_TABLE, each answer NETBED_DELAY_MS late.
#
# Variables:
#   NETBED_SERVER          the netbed_dns program (default: netbed_dns on PATH,
#                          or beside this script)
#   NETBED_TABLE           the name server's table, "name address" per line
#                          (default: empty: every name is unknown)
#   NETBED_HOSTS           file copied to the bed's /etc/hosts
#   NETBED_DELAY_MS        delay of every answer in ms (default 0)
#   NETBED_NO_ROUTE=1      leave out the default route
#   NETBED_QUERY_LOG       file (outside the bed too) to which the name server
#                          appends "name type" for every query it gets
#   NETBED_SERVER_ARGS     more arguments of the name server, e.g.
#                          "--one-address 198.18.0.1" or "--silent"
#   NETBED_RESOLV_OPTIONS  the resolv.conf options line
#                          (default "ndots:0 timeout:2 attempts:1")
#   TARVOLIN_WINDOWS_DIR   passes through untouched. Left unset, the program
#                          uses /etc, which here is the bed's own: it reads and
#                          writes the very hosts file the resolver reads, and
#                          may move it aside. Set it to another directory to
#                          keep the program's hosts file apart from the
#                          resolver's.
# The command sees NETBED_INSIDE=1; tests that must not run outside the bed
# check it.
#
# Examples:
#   NETBED_SERVER=build/tests/netbed/netbed_dns NETBED_TABLE=names.txt \
#     tests/netbed/run-in-bed.sh getent hosts alpha.test
#   (not "getent ahostsv4": it asks with AI_ADDRCONFIG, which finds no address
#   worth asking for where only the loopback interface is configured)
#   From CMake, the function netbed_add_test (tests/netbed/CMakeLists.txt):
#     netbed_add_test(NAME my_bed_test COMMAND $<TARGET_FILE:my_tests>
#                     TABLE ${dir}/names.txt HOSTS ${dir}/hosts DELAY_MS 100)
set -euo pipefail

skip() {
  echo "netbed: SKIPPED: $*" >&2
  exit 77
}

if [ "$#" -eq 0 ]; then
  echo "usage: run-in-bed.sh COMMAND [ARGS...]" >&2
  exit 2
fi

if [ "${NETBED_INSIDE:-}" != 1 ]; then
  [ "$(id -u)" -eq 0 ] || skip "the real-resolver test bed needs root (private namespaces)"
  command -v unshare >/dev/null || skip "unshare(1) is not installed (package util-linux)"
  command -v ip >/dev/null || skip "ip(8) is not installed (package iproute2)"
  unshare --mount --net true 2>/dev/null ||
    skip "this system refuses new mount and network namespaces"
  export NETBED_INSIDE=1
  exec unshare --mount --net --fork --propagation private -- bash "$0" "$@"
fi

here=$(cd "$(dirname "$0")" && pwd)
server=${NETBED_SERVER:-}
if [ -z "$server" ]; then
  server=$(command -v netbed_dns || true)
  [ -n "$server" ] || server="$here/netbed_dns"
fi
[ -x "$server" ] || { echo "netbed: name server not found: set NETBED_SERVER" >&2; exit 2; }

work=$(mktemp -d /tmp/netbed.XXXXXX)
server_pid=""
cleanup() {
  if [ -n "$server_pid" ]; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  umount -l /etc 2>/dev/null || true
  umount -l "$work" 2>/dev/null || true
  rmdir "$work" 2>/dev/null || true
}
trap cleanup EXIT
mount -t tmpfs netbed "$work"

# The network: loopback only, with or without a default route through it.
ip link set lo up
if [ "${NETBED_NO_ROUTE:-}" != 1 ]; then
  ip route add default dev lo
fi

# A private /etc.
mkdir "$work/upper" "$work/overlay-work" "$work/etc"
if ! mount -t overlay netbed-etc \
    -o "lowerdir=/etc,upperdir=$work/upper,workdir=$work/overlay-work" /etc 2>/dev/null; then
  cp -a /etc/. "$work/etc/"
  mount --bind "$work/etc" /etc
fi
# A name-service cache outside the bed would answer for the machine.
for cache in /run/nscd /var/run/nscd; do
  if [ -d "$cache" ]; then mount -t tmpfs netbed-nscd "$cache"; fi
done
for name in hosts resolv.conf nsswitch.conf; do
  rm -f "/etc/$name"  # may be a link to a file outside /etc
done
if [ -n "${NETBED_HOSTS:-}" ]; then
  cp "$NETBED_HOSTS" /etc/hosts
else
  printf '127.0.0.1\tlocalhost\n' >/etc/hosts
fi
chmod 644 /etc/hosts
printf 'nameserver 127.0.0.1\noptions %s\n' \
  "${NETBED_RESOLV_OPTIONS:-ndots:0 timeout:2 attempts:1}" >/etc/resolv.conf
cat >/etc/nsswitch.conf <<'EOF'
passwd:    files
group:     files
shadow:    files
hosts:     files dns
networks:  files
protocols: files
services:  files
EOF

# The name server.
table=${NETBED_TABLE:-$work/empty-table}
[ -n "${NETBED_TABLE:-}" ] || : >"$table"
server_args=(--delay-ms "${NETBED_DELAY_MS:-0}" --ready-file "$work/server-ready")
if [ -n "${NETBED_QUERY_LOG:-}" ]; then server_args+=(--log "$NETBED_QUERY_LOG"); fi
# shellcheck disable=SC2206  # the arguments are words
if [ -n "${NETBED_SERVER_ARGS:-}" ]; then server_args+=(${NETBED_SERVER_ARGS}); fi
"$server" "${server_args[@]}" "$table" &
server_pid=$!
for _ in $(seq 1 500); do
  [ -e "$work/server-ready" ] && break
  kill -0 "$server_pid" 2>/dev/null || { echo "netbed: the name server did not start" >&2; exit 2; }
  sleep 0.01
done
[ -e "$work/server-ready" ] || { echo "netbed: the name server did not answer" >&2; exit 2; }

status=0
"$@" || status=$?
exit "$status"
