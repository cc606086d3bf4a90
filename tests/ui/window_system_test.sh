#!/usr/bin/env bash
# The program under a window system of the test's own, started as a user's
# desktop starts it (no QT_QPA_PLATFORM): its main window is mapped, and the
# window names the desktop entry that launched it.
#
#   window_system_test.sh wayland PROGRAM DESKTOP_ENTRY
#       A headless weston (its protocol log read back): the program speaks
#       Wayland natively, its toplevel's app_id is the desktop entry's name,
#       and after the compositor's configure it attaches a buffer to that
#       surface and commits it (the window is mapped).
#   window_system_test.sh x11 PROGRAM DESKTOP_ENTRY
#       Xvfb: the viewable main window's WM_CLASS class is the entry's
#       StartupWMClass.
#
# Either way a termination signal ends the program with the hosts file (in a
# temporary folder) where it was. Skipped (77) when weston, Qt's Wayland
# plugin or Xvfb is missing (scripts/deps.sh installs them).
set -euo pipefail
mode=$1
program=$2
entry=$3

skip() {
  echo "window system test: SKIPPED: $*" >&2
  exit 77
}
fail() {
  echo "window system test: FAILED: $*" >&2
  [ -f "$work/program.log" ] && cat "$work/program.log" >&2
  exit 1
}

work=$(mktemp -d /tmp/tarvolin-window.XXXXXX)
server_pid=""
program_pid=""
cleanup() {
  for pid in $program_pid $server_pid; do
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -m 700 "$work/run"
mkdir "$work/windows" "$work/config"
printf '127.0.0.1\tlocalhost\n192.0.2.10  www.example.com\n' >"$work/windows/hosts"
cp "$work/windows/hosts" "$work/expected"
app_id=$(basename "$entry" .desktop)

# The program's environment: the user's session and nothing of the test
# command's platform choice.
session=(env -u QT_QPA_PLATFORM -u DISPLAY -u WAYLAND_DISPLAY -u WAYLAND_SOCKET
  -u XDG_SESSION_TYPE XDG_RUNTIME_DIR="$work/run" XDG_CONFIG_HOME="$work/config"
  XDG_STATE_HOME="$work/state" TARVOLIN_WINDOWS_DIR="$work/windows")

# Waits (up to a minute: the sanitized build starts slowly) until "$@"
# succeeds, failing when the program ended first.
wait_for() {
  for _ in $(seq 1 600); do
    "$@" && return 0
    kill -0 "$program_pid" 2>/dev/null || fail "the program ended before its window was mapped"
    sleep 0.1
  done
  return 1
}

# The log's requests of the client that set the app_id, from that line on:
# the toplevel's surface mapped means a buffer attached to it and committed
# after an ack of the compositor's configure.
wayland_mapped() {
  awk -v app_id="$app_id" '
    / rq / { client = $4 }
    / rq xdg_wm_base@[0-9]+\.get_xdg_surface\(/ {
      match($0, /xdg_surface@[0-9]+, wl_surface@[0-9]+/)
      split(substr($0, RSTART, RLENGTH), ids, ", ")
      surface_of[client " " ids[1]] = ids[2]
    }
    / rq xdg_surface@[0-9]+\.get_toplevel\(/ {
      match($0, /xdg_surface@[0-9]+/); xdg = substr($0, RSTART, RLENGTH)
      match($0, /new id xdg_toplevel@[0-9]+/); top = substr($0, RSTART + 7, RLENGTH - 7)
      xdg_of[client " " top] = xdg
    }
    !found && index($0, ".set_app_id(\"" app_id "\")") {
      match($0, /xdg_toplevel@[0-9]+/); top = substr($0, RSTART, RLENGTH)
      found = client; xdg = xdg_of[client " " top]; surface = surface_of[client " " xdg]
    }
    found && client == found && index($0, " rq " xdg ".ack_configure(") { acked = 1 }
    found && acked && client == found && index($0, " rq " surface ".attach(wl_buffer@") { attached = 1 }
    found && attached && client == found && index($0, " rq " surface ".commit()") { mapped = 1; exit }
    END { exit mapped ? 0 : 1 }
  ' "$work/weston.log"
}

case $mode in
wayland)
  command -v weston >/dev/null || skip "weston is not installed"
  compgen -G "/usr/lib/*/qt6/plugins/platforms/libqwayland-generic.so" >/dev/null ||
    skip "Qt's Wayland plugin (qt6-wayland) is not installed"
  XDG_RUNTIME_DIR=$work/run weston --backend=headless-backend.so --shell=kiosk-shell.so \
    --no-config --socket=tarvolin-test --idle-time=0 \
    --log="$work/weston.log" --logger-scopes=log,proto &
  server_pid=$!
  for _ in $(seq 1 100); do
    [ -S "$work/run/tarvolin-test" ] && break
    sleep 0.1
  done
  [ -S "$work/run/tarvolin-test" ] || { cat "$work/weston.log" >&2; fail "weston did not start"; }

  "${session[@]}" WAYLAND_DISPLAY=tarvolin-test "$program" >"$work/program.log" 2>&1 &
  program_pid=$!
  wait_for grep -qF ".set_app_id(\"$app_id\")" "$work/weston.log" ||
    fail "no toplevel with the app_id \"$app_id\" (the app_ids set: $(grep -o 'set_app_id([^)]*)' "$work/weston.log" | sort -u | tr '\n' ' '))"
  wait_for wayland_mapped || fail "the main window was not mapped"
  echo "wayland: the window \"$app_id\" is mapped"
  ;;
x11)
  command -v Xvfb >/dev/null && command -v xprop >/dev/null || skip "Xvfb or xprop is not installed"
  # -noreset: a server that resets when its last client leaves refuses the
  # connections made meanwhile (the program's own check of the display is one).
  exec 3>"$work/display"
  Xvfb -displayfd 3 -noreset -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
  server_pid=$!
  exec 3>&-
  for _ in $(seq 1 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
  done
  [ -s "$work/display" ] || fail "Xvfb did not start"
  display=":$(head -n1 "$work/display")"

  "${session[@]}" DISPLAY="$display" "$program" >"$work/program.log" 2>&1 &
  program_pid=$!
  viewable_window() {
    window=$(DISPLAY=$display xwininfo -root -tree 2>/dev/null |
      sed -n 's/^ *\(0x[0-9a-f]*\) "Tarvolin V[^"]*".*/\1/p' | head -n1)
    [ -n "$window" ] && DISPLAY=$display xwininfo -id "$window" | grep -q 'Map State: IsViewable'
  }
  wait_for viewable_window || fail "the main window did not show"
  wm_class=$(DISPLAY=$display xprop -id "$window" WM_CLASS)
  startup_class=$(sed -n 's/^StartupWMClass=//p' "$entry")
  [ -n "$startup_class" ] || fail "the desktop entry has no StartupWMClass"
  # WM_CLASS(STRING) = "instance", "class"
  [[ $wm_class == *", \"$startup_class\"" ]] ||
    fail "WM_CLASS is $wm_class; the desktop entry's StartupWMClass is $startup_class"
  echo "x11: $wm_class"
  ;;
*)
  echo "usage: window_system_test.sh wayland|x11 PROGRAM DESKTOP_ENTRY" >&2
  exit 2
  ;;
esac

kill -TERM "$program_pid"
wait "$program_pid" 2>/dev/null || true
program_pid=""
cmp -s "$work/windows/hosts" "$work/expected" || fail "the hosts file changed"
[ ! -e "$work/windows/host" ] || fail "an aside file was left"
echo "window system test: passed"
