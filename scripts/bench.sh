#!/usr/bin/env bash
# Builds the benchmarks (Release, no sanitizers) and measures the speed
# targets for large hosts files, printing each measured ratio beside its goal:
#
#   1 Open      start-up to the shown main window, 300,000-line hosts file
#               against an empty one (time, and memory growth per file byte);
#               and a 1,000,000-line file against an empty one: the time to
#               the shown window, the CPU time until the window is idle and
#               that start-up's memory growth per file byte
#   2 Save      read, append one entry and save a 200,000-line file, against
#               the npm package hostile 1.4.0 doing the same; and the peak
#               memory of a start-up, a Manual add and a save of a
#               1,000,000-line blocklist against an empty file's, directly
#               and through the helper (stand-ins for pkexec and the helper),
#               and that save's file the same bytes but for the added entry
#   3 Search    a Netscape import of 10,000 bookmarks against reading the file
#   4 Look-ups  Verify all over 2,000 entries, the name server answering each
#               query after 100 ms (inside the real-resolver test bed; needs root);
#               and, in the real main window, over a 300,000-line blocking list
#               holding those 2,000 against the 2,000 alone
#   5 Follow    the list following one line another program appended to a
#               1,000,000-line hosts file, against reading the whole file; and
#               the program's CPU time a second, its window idle, while another
#               program appends a line a second to such a file
#
# Every figure is a median over several runs, the two sides of a comparison
# run in turn. Exits with 1 when a measured target misses its goal.
#
#   bash scripts/bench.sh programs [ARGS...]   runs every Google Benchmark
#   program (bench/*_bench.cpp) instead, passing ARGS (e.g.
#   --benchmark_filter=Read) to each.
#
# Variables: BENCH_BUILD (build folder, default build/bench), RUNS (runs per
# whole-process measurement, default 21), LOOKUP_RUNS (default 3),
# FOLLOW_SECONDS (how long the appends are followed, default 30).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
scripts/deps.sh

if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  echo "Installing: nodejs npm"
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends nodejs npm >/dev/null
fi

build=${BENCH_BUILD:-build/bench}
runs=${RUNS:-21}
lookup_runs=${LOOKUP_RUNS:-3}
follow_seconds=${FOLLOW_SECONDS:-30}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTARVOLIN_BENCH=ON -DTARVOLIN_SANITIZE=OFF \
  -DTARVOLIN_WERROR=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" \
  --target bench_tool bench_open bench_follow bench_edit_save bench_verify netbed_dns >/dev/null
build=$(cd "$build" && pwd)
tool=$build/bench/bench_tool

if [ "${1:-}" = programs ]; then
  shift
  cmake --build "$build/bench" -j"$(nproc)" >/dev/null
  for program in "$build"/bench/*_bench; do
    echo "== $(basename "$program")"
    "$program" "$@"
  done
  exit 0
fi

hostile=$build/hostile
if [ ! -f "$hostile/node_modules/hostile/package.json" ]; then
  mkdir -p "$hostile"
  (cd "$hostile" && npm install --silent --no-audit --no-fund hostile@1.4.0 >/dev/null)
fi

work=$(mktemp -d /tmp/tarvolin-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR=$work/runtime
# The backups a save keeps go with the rest of the run.
export XDG_STATE_HOME=$work/state
mkdir -m 700 "$XDG_RUNTIME_DIR"

# median FILE COLUMN: the median of a column of numbers.
median() {
  awk -v c="$2" '{print $c}' "$1" | sort -g |
    awk '{v[NR]=$1} END {if (NR % 2) print v[(NR+1)/2]; else print (v[NR/2]+v[NR/2+1])/2}'
}

results=()
unmet=()
# report NAME MEASURED GOAL_TEXT MET(1/0) DETAIL
report() {
  local verdict="met"
  if [ "$4" != 1 ]; then
    verdict="NOT MET"
    unmet+=("$1")
  fi
  results+=("$(printf '%-46s %8s  %-8s %-8s %s' "$1" "$2" "$3" "$verdict" "$5")")
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }
at_most() { awk -v v="$1" -v g="$2" 'BEGIN {print (v <= g) ? 1 : 0}'; }
at_least() { awk -v v="$1" -v g="$2" 'BEGIN {print (v >= g) ? 1 : 0}'; }

echo "== 1 Open: start-up with 300,000 lines against an empty hosts file ($runs runs each)"
mkdir -p "$work/empty" "$work/large"
: >"$work/empty/hosts"
"$tool" hosts-file 300000 "$work/large/hosts"
file_bytes=$(stat -c %s "$work/large/hosts")
for _ in $(seq "$runs"); do
  for side in empty large; do
    TARVOLIN_WINDOWS_DIR=$work/$side QT_QPA_PLATFORM=offscreen \
      "$tool" run-once "$build/bench/bench_open" >>"$work/open-$side.txt" 2>/dev/null
  done
done
empty_ms=$(median "$work/open-empty.txt" 1)
large_ms=$(median "$work/open-large.txt" 1)
empty_kb=$(median "$work/open-empty.txt" 2)
large_kb=$(median "$work/open-large.txt" 2)
open_ratio=$(ratio "$large_ms" "$empty_ms")
growth=$(awk -v l="$large_kb" -v e="$empty_kb" -v f="$file_bytes" 'BEGIN {printf "%.2f", (l - e) * 1024 / f}')
report "1 Open: start-up time, 300,000 lines / empty" "${open_ratio}x" "<= 1.5x" \
  "$(at_most "$open_ratio" 1.5)" "($large_ms ms / $empty_ms ms)"
report "1 Open: memory growth / file size" "${growth}x" "<= 3x" "$(at_most "$growth" 3)" \
  "($(( (large_kb - empty_kb) / 1024 )) MiB more peak memory for a $(( file_bytes / 1048576 )) MiB file)"

echo "== 1 Open: start-up with 1,000,000 lines against an empty hosts file ($runs runs each)"
mkdir -p "$work/million"
"$tool" hosts-file 1000000 "$work/million/hosts"
million_bytes=$(stat -c %s "$work/million/hosts")
# The window is idle well within this long after its first paint.
settle_ms=1500
for _ in $(seq "$runs"); do
  for side in empty million; do
    TARVOLIN_WINDOWS_DIR=$work/$side QT_QPA_PLATFORM=offscreen \
      "$tool" run-once "$build/bench/bench_open" >>"$work/shown-$side.txt" 2>/dev/null
    TARVOLIN_WINDOWS_DIR=$work/$side QT_QPA_PLATFORM=offscreen \
      "$tool" run-once "$build/bench/bench_open" "$settle_ms" >>"$work/idle-$side.txt" 2>/dev/null
  done
done
shown_empty_ms=$(median "$work/shown-empty.txt" 1)
million_ms=$(median "$work/shown-million.txt" 1)
shown_ratio=$(ratio "$million_ms" "$shown_empty_ms")
empty_cpu=$(median "$work/idle-empty.txt" 3)
million_cpu=$(median "$work/idle-million.txt" 3)
idle_ratio=$(ratio "$million_cpu" "$empty_cpu")
# Memory as the 300,000-line row measures it, to the shown window; the
# detail adds the peak until idle.
shown_empty_kb=$(median "$work/shown-empty.txt" 2)
million_kb=$(median "$work/shown-million.txt" 2)
million_growth=$(awk -v l="$million_kb" -v e="$shown_empty_kb" -v f="$million_bytes" \
  'BEGIN {printf "%.2f", (l - e) * 1024 / f}')
idle_growth=$(awk -v l="$(median "$work/idle-million.txt" 2)" -v e="$(median "$work/idle-empty.txt" 2)" \
  -v f="$million_bytes" 'BEGIN {printf "%.2f", (l - e) * 1024 / f}')
report "1 Open: 1,000,000 lines / empty" "${shown_ratio}x" "<= 2x" \
  "$(at_most "$shown_ratio" 2)" "($million_ms ms / $shown_empty_ms ms to the first paint)"
report "1 Open: 1,000,000 lines / empty, CPU to idle" "${idle_ratio}x" "<= 2x" \
  "$(at_most "$idle_ratio" 2)" "($million_cpu ms / $empty_cpu ms of CPU)"
report "1 Open: 1,000,000 lines, memory growth / file" "${million_growth}x" "<= 1.5x" \
  "$(at_most "$million_growth" 1.5)" \
  "($(( (million_kb - shown_empty_kb) / 1024 )) MiB more peak memory for a $(( million_bytes / 1048576 )) MiB file; ${idle_growth}x until idle)"

echo "== 2 Save: read, append and save 200,000 lines, hostile 1.4.0 against Tarvolin ($runs runs each)"
mkdir -p "$work/save-ours" "$work/save-hostile"
"$tool" hosts-file 200000 "$work/save.hosts"
for _ in $(seq "$runs"); do
  cp "$work/save.hosts" "$work/save-ours/hosts"
  TARVOLIN_WINDOWS_DIR=$work/save-ours "$tool" run-once "$tool" save >>"$work/save-ours.txt"
  cp "$work/save.hosts" "$work/save-hostile/hosts"
  "$tool" run-once node "$root/bench/hostile_save.js" "$hostile" "$work/save-hostile/hosts" \
    >>"$work/save-hostile.txt"
done
ours_ms=$(median "$work/save-ours.txt" 1)
hostile_ms=$(median "$work/save-hostile.txt" 1)
save_ratio=$(ratio "$hostile_ms" "$ours_ms")
report "2 Save: hostile 1.4.0 time / Tarvolin time" "${save_ratio}x" ">= 2x" \
  "$(at_least "$save_ratio" 2)" "($hostile_ms ms / $ours_ms ms)"

# The peak memory of bench_edit_save ARGS over the blocklist against an empty
# file, runs times each side in turn, reported as growth per file byte under
# the name given.
edit_memory() {
  local name=$1 label=$2
  shift 2
  mkdir -p "$work/$name-empty" "$work/$name-large"
  for _ in $(seq "$runs"); do
    : >"$work/$name-empty/hosts"
    cp "$work/blocklist.hosts" "$work/$name-large/hosts"
    for side in empty large; do
      TARVOLIN_WINDOWS_DIR=$work/$name-$side QT_QPA_PLATFORM=offscreen \
        "$tool" run-once "$build/bench/bench_edit_save" "$@" >>"$work/$name-$side.txt" 2>/dev/null
    done
  done
  local empty_kb large_kb growth
  empty_kb=$(median "$work/$name-empty.txt" 2)
  large_kb=$(median "$work/$name-large.txt" 2)
  growth=$(awk -v l="$large_kb" -v e="$empty_kb" -v f="$blocklist_bytes" \
    'BEGIN {printf "%.2f", (l - e) * 1024 / f}')
  report "$label" "${growth}x" "<= 3x" "$(at_most "$growth" 3)" \
    "($(( (large_kb - empty_kb) / 1024 )) MiB more peak memory for a $(( blocklist_bytes / 1048576 )) MiB blocklist)"
}

echo "== 2 Save: memory of a start-up, a Manual add and a save, 1,000,000-line blocklist against an empty file ($runs runs each)"
"$tool" blocklist 1000000 "$work/blocklist.hosts"
blocklist_bytes=$(stat -c %s "$work/blocklist.hosts")
edit_memory edit "2 Save: memory growth of add and save / file"
# Every line the user did not change is written back as it was: the saved
# file is the blocklist and the one entry added, byte for byte.
added_line="10.200.0.1  added.bench.test"
saved_same=0
if cmp -s "$work/edit-large/hosts" <(cat "$work/blocklist.hosts"; printf '%s\n' "$added_line"); then
  saved_same=1
fi
report "2 Save: saved blocklist less the added entry" \
  "$(( $(stat -c %s "$work/edit-large/hosts") - ${#added_line} - 1 ))" "= file" "$saved_same" \
  "(the file read, $blocklist_bytes bytes, byte for byte)"

echo "== 2 Save: the same, another program appending a line before the save, so that it merges ($runs runs each)"
edit_memory merge "2 Save: memory growth of add and merging save / file" merge

echo "== 2 Save: the same through the helper, the direct save refused for want of rights ($runs runs each)"
# As root the program runs as the user nobody, otherwise over a read-only
# folder and file, so that the save asks for rights. pkexec and the helper
# are stand-ins: the helper keeps what it receives, and the size it was
# announced, which must match.
stand_ins=$work/stand-ins
mkdir -p "$stand_ins" "$work/received" "$work/user-home"
printf '#!/bin/sh\nexec "$@"\n' >"$stand_ins/pkexec"
cat >"$stand_ins/helper" <<'HELPER'
#!/bin/sh
for announced; do :; done
cat >"$HELPER_RECEIVED" && printf '%s\n' "${announced%%:*}" >"$HELPER_RECEIVED.announced"
HELPER
chmod 755 "$stand_ins" "$stand_ins/pkexec" "$stand_ins/helper"
chmod 1777 "$work/received"
as_user=()
if [ "$(id -u)" -eq 0 ]; then
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  chmod 755 "$work"
  chown 65534 "$work/user-home"
fi
chmod 700 "$work/user-home"
helper_ok=1
for _ in $(seq "$runs"); do
  for side in empty large; do
    dir=$work/helper-$side
    mkdir -p "$dir"
    chmod 755 "$dir"
    if [ "$side" = empty ]; then : >"$dir/hosts"; else cp "$work/blocklist.hosts" "$dir/hosts"; fi
    chmod 644 "$dir/hosts"
    if [ "$(id -u)" -ne 0 ]; then chmod 444 "$dir/hosts" && chmod 555 "$dir"; fi
    received=$work/received/$side
    rm -f "$received" "$received.announced"
    HELPER_RECEIVED=$received HOME=$work/user-home XDG_RUNTIME_DIR=$work/user-home \
      XDG_STATE_HOME=$work/user-home/state \
      TARVOLIN_WINDOWS_DIR=$dir QT_QPA_PLATFORM=offscreen \
      "$tool" run-once "${as_user[@]}" "$build/bench/bench_edit_save" \
      --through-helper "$stand_ins/pkexec" "$stand_ins/helper" >>"$work/helper-$side.txt" 2>/dev/null
    if ! grep -q 'added\.bench\.test' "$received" ||
      [ "$(stat -c %s "$received")" != "$(cat "$received.announced")" ]; then
      helper_ok=0
    fi
  done
done
helper_empty_kb=$(median "$work/helper-empty.txt" 2)
helper_large_kb=$(median "$work/helper-large.txt" 2)
helper_growth=$(awk -v l="$helper_large_kb" -v e="$helper_empty_kb" -v f="$blocklist_bytes" \
  'BEGIN {printf "%.2f", (l - e) * 1024 / f}')
helper_met=$(at_most "$helper_growth" 3)
helper_detail="($(( (helper_large_kb - helper_empty_kb) / 1024 )) MiB more peak memory for a $(( blocklist_bytes / 1048576 )) MiB blocklist)"
if [ "$helper_ok" != 1 ]; then
  helper_met=0
  helper_detail="$helper_detail; the helper did not receive the contents as announced"
fi
report "2 Save: the same through the helper / file" "${helper_growth}x" "<= 3x" "$helper_met" \
  "$helper_detail"

echo "== 3 Search: import against read"
read -r read_ms import_ms staged < <("$tool" import-vs-read 300000 10000 "$runs")
import_ratio=$(ratio "$import_ms" "$read_ms")
report "3 Search: import 10,000 bookmarks / read file" "${import_ratio}x" "<= 1x" \
  "$(at_most "$import_ratio" 1)" \
  "($import_ms ms / $read_ms ms; $staged hosts staged)"

echo "== 4 Look-ups: Verify all over 2,000 entries, each answer 100 ms late, alone and among"
echo "   a 300,000-line blocking list ($lookup_runs runs each)"
mkdir -p "$work/verify" "$work/blocklist"
"$tool" lookup-fixtures 2000 "$work/verify"
"$tool" blocklist-fixtures 300000 2000 "$work/blocklist"
# in_bed DIR ARGS...: bench_verify ARGS in the test bed, its name server
# answering from DIR/table; appends the result line to the file in $out.
in_bed() {
  local dir=$1
  shift
  NETBED_SERVER=$build/tests/netbed/netbed_dns NETBED_TABLE=$dir/table \
    NETBED_DELAY_MS=100 QT_QPA_PLATFORM=offscreen \
    bash tests/netbed/run-in-bed.sh "$build/bench/bench_verify" "$@" >>"$out" 2>"$work/verify.err"
}
bed_status=0
for _ in $(seq "$lookup_runs"); do
  # The window's controls stood in for; then the real window, the 2,000
  # favourites alone and among the blocks, in turn.
  out=$work/verify.txt in_bed "$work/verify" "$work/verify" || bed_status=$?
  [ "$bed_status" = 0 ] || break
  out=$work/verify-alone.txt in_bed "$work/verify" --window "$work/verify" || bed_status=$?
  [ "$bed_status" = 0 ] || break
  out=$work/verify-blocklist.txt in_bed "$work/blocklist" --window "$work/blocklist" ||
    bed_status=$?
  [ "$bed_status" = 0 ] || break
done
lookups_label="4 Look-ups: 2,000 x 100 ms / Verify all"
blocklist_label="4 Look-ups: among 300,000 blocks / alone"
if [ "$bed_status" = 77 ]; then
  why=$(tail -1 "$work/verify.err")
  results+=("$(printf '%-46s %8s  %-8s %-8s %s' "$lookups_label" "-" ">= 40x" "skipped" "($why)")")
  results+=("$(printf '%-46s %8s  %-8s %-8s %s' "$blocklist_label" "-" "<= 1.5x" "skipped" "($why)")")
elif [ "$bed_status" != 0 ]; then
  cat "$work/verify.err" >&2
  report "$lookups_label" "-" ">= 40x" 0 "(the run failed)"
  report "$blocklist_label" "-" "<= 1.5x" 0 "(the run failed)"
else
  verify_ms=$(median "$work/verify.txt" 1)
  replaced=$(median "$work/verify.txt" 3)
  speedup=$(ratio 200000 "$verify_ms")
  report "$lookups_label" "${speedup}x" ">= 40x" \
    "$(at_least "$speedup" 40)" "($verify_ms ms for 2,000 entries, $replaced replaced)"
  alone_ms=$(median "$work/verify-alone.txt" 1)
  among_ms=$(median "$work/verify-blocklist.txt" 1)
  among_replaced=$(median "$work/verify-blocklist.txt" 3)
  among_ratio=$(ratio "$among_ms" "$alone_ms")
  report "$blocklist_label" "${among_ratio}x" "<= 1.5x" "$(at_most "$among_ratio" 1.5)" \
    "($among_ms ms / $alone_ms ms in the window; $among_replaced replaced)"
fi

echo "== 5 Follow: one line appended to 1,000,000 lines, against reading the file ($runs runs each)"
read -r whole_ms follow_ms rewrite_ms < <("$tool" follow-vs-read 1000000 "$runs")
follow_ratio=$(ratio "$follow_ms" "$whole_ms")
report "5 Follow: one append / whole read" "${follow_ratio}x" "<= 0.1x" \
  "$(at_most "$follow_ratio" 0.1)" \
  "($follow_ms ms / $whole_ms ms; $rewrite_ms ms after a change near the start)"

echo "== 5 Follow: the program's CPU while another appends a line a second to 1,000,000 lines ($follow_seconds s)"
mkdir -p "$work/follow"
cp "$work/million/hosts" "$work/follow/hosts"
# The appends begin once the window is idle (the program measures from a
# second after its first paint) and go on a little past the measured time.
(
  sleep 2
  for i in $(seq "$follow_seconds"); do
    echo "10.9.$((i / 250)).$((i % 250))  appended$i.example" >>"$work/follow/hosts"
    sleep 1
  done
) &
appender=$!
read -r follow_cpu_ms follow_wall_ms follow_lines < <(TARVOLIN_WINDOWS_DIR=$work/follow \
  QT_QPA_PLATFORM=offscreen "$build/bench/bench_follow" "$follow_seconds" 2>/dev/null || echo 0 1 0)
wait "$appender"
cpu_share=$(awk -v c="$follow_cpu_ms" -v w="$follow_wall_ms" 'BEGIN {printf "%.2f", 100 * c / w}')
followed=$(at_most "$((follow_seconds - 3))" "$follow_lines")
report "5 Follow: CPU a second at one append a second" "${cpu_share}%" "<= 1%" \
  "$((followed * $(at_most "$cpu_share" 1)))" \
  "($follow_cpu_ms ms of CPU in $follow_wall_ms ms; $follow_lines lines followed)"

echo
printf '%-46s %8s  %-8s %-8s %s\n' "Target" "Measured" "Goal" "Result" "Detail"
printf '%s\n' "${results[@]}"
echo
if ((${#unmet[@]})); then
  echo "Not met: ${#unmet[@]} of the measured targets."
  exit 1
fi
echo "Every measured target is met."
