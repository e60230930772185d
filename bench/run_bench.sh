#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The cost of watching, measured on the real program beside `xload -update 2` as the peer, in
# one run, and printed as one table with the targets; exits non-zero when a target is missed.
#   bench/run_bench.sh           the full run (about 7 minutes; the feeds of history are most)
#   bench/run_bench.sh --quick   a short smoke run: every row measured briefly, none enforced
#
# How every row is measured, so that it can be redone by hand:
# - Builds a Release tree with -DSTALLVIZ_BENCH=ON in build-bench/ ($STALLVIZ_BENCH_BUILD).
#   Fixture pressure files with fixed contents are bound over /proc/pressure in a private mount
#   namespace where that is allowed (else the machine's own are read); they and all console
#   output live in /dev/shm. "flat" is the program as it starts, "themed" with --theme
#   github-light. CPU is a process's scheduled time, user and kernel, summed over its threads
#   (/proc/PID/task/*/schedstat); "per tick" is that CPU over a period times 2 s / the period.
# - Idle rows: flat, themed, xload, the minimal client (bench/minimal_client.cpp, once opening
#   the files every tick and once keeping them open) and flat and themed with --geometry
#   7680x4320 start together, each on an Xvfb of its own (1280x1024x24, or 7680x4320x24 for
#   the large window) that serves nothing else, so the server's CPU is what that client costs
#   it. After 6 s of start-up come three periods of 30 s; every figure is
#   the median of the three periods.
#     client CPU per idle tick: the client's; target a ratio to xload's client.
#     X server CPU per idle tick: its Xvfb's; shown beside xload's server.
#     client + X server per idle tick: the two summed, against xload's client + server.
#     X server at 7680x4320: the large window's server against the 960x680 window's server.
# - Steady and changing rows: the same idle measurement, for the program once it holds more
#   samples than the graph shows (120), with bench_fast_idle cutting its first 130 quiet waits:
#   "steady" reads the fixed fixture files, so from then on the plot stays as it is; "changing"
#   reads a second fixture directory that a shell loop rewrites in place every second with the
#   next of seven values, so every tick moves every line. The changing row's peer is the
#   minimal client keeping its files open (its cost does not depend on the values).
# - Resident memory at start: VmRSS of flat, themed and xload 4 s after their start.
# - History rows: the program on a shared Xvfb with the preload bench_fast_idle, which cuts the
#   first N two-second quiet waits to nothing; every quiet wait is one sample, so N samples go
#   in as fast as client and server take them, after which the program runs at its own pace.
#   VmRSS is read as soon as the console shows N sample lines. One run for each N: 1,800 (an
#   hour of samples, flat and themed), 43,200 (a day) and 302,400 (a week), flat.
#     resident memory after 1 h: flat and themed, against xload's memory at start.
#     resident bytes per sample: (VmRSS after N - VmRSS after 1 h) / (N - 1,800); the target
#       is on the week. The day is shown beside it: it also holds a one-time cost that is no
#       cost per sample, the text-width cache filling up to its bound of 8,192 texts (every
#       tick measures new status and summary texts; about 300 kB, some 7 bytes a sample there).
#     idle CPU per tick after 1 h and after 1 week: 20 s at the program's own pace from there.
#     resident memory after Refresh on 1 week: xdotool clicks "Refresh" (which empties the
#       history), and VmRSS 3 s after the console shows the new header, against the flat
#       program's memory at start (idle rows) plus 1 MB.
# - Motion burst: bench_motion_burst starts the program on the shared Xvfb, waits for its
#   window and 1 s more, warps the pointer 2,000 times across the graph as fast as the server
#   takes it, and clocks from the moment the server has processed the last warp (XSync) to
#   the console's "SELFTEST OK" after a click on "Run selftest" queued behind the motions.
#   Median of five runs: how much is left at the end depends on how the server took turns.
# - Motion burst with a notice waiting: the same, flat, on a session bus of the run's own
#   (dbus-daemon with tests/support/session_bus.conf) where bench_silent_notifications owns the
#   notifications' name and never answers. Both wait 5 s before the burst (--settle 5), so that
#   the program with STALLVIZ_NOTIFY="cpu some avg10 > 1 for 1" has shown its notice (the
#   fixture's 1.25% at two samples) and its Notify waits for the answer while the burst is
#   worked off; the peer is the program without the setting, measured the same way, in turns
#   with it (after 5 s the graph holds two samples, so both take longer than the row above).
#   Median of five each; target: at most 1.25x the peer. The server's count of the calls it
#   took shows that a notice was waiting in every run. Skipped without sd-bus or dbus-daemon.
# - Motion burst with a server that never answers: the same, flat and settled 5 s, with
#   STALLVIZ_PROMETHEUS naming bench_silent_server, which accepts every request and never
#   answers, so that the watch's requests are held (and given up) while the burst is worked off;
#   the peer is the program reading its files, in turns with it. Median of five each; target: at
#   most 1.25x the peer.
# - Motion storm: the same with 20,000 warps, themed; the storm's size over the time from its
#   first warp to "SELFTEST OK" is the rate the program works motions off at (at least: the
#   sender may have been the slower). Median of three; target at least 5,000 a second.
# - Start to first frame: from fork to the first drawn pixel in the title line (xload: in its
#   window), bench_first_frame.
# - Full redraw pass: median wall time of bench_redraw's RedrawPass (one redraw_all composing
#   everything anew, plus XSync), 5 repetitions.
# - Cgroup + triggers: in the idle period, on servers of their own too, the program reading the
#   kernel's own /proc/pressure ("plain"), the program watching an empty cgroup of the run's own
#   with two triggers armed, and watching it without triggers; target: the triggered one's
#   client at most 1.1x the plain one's. Skipped, with the reason, where no cgroup can be made
#   or the kernel refuses the triggers.
# - Recorded logs: bench_replay writes a log of 604,800 rows a second apart (a week) and one of
#   3,600 (an hour) in the writer's format, in /dev/shm, and loads each in a process of its own:
#     load CPU: the CPU time of opening and reading the whole log; target on the week, 2 s.
#     resident bytes per sample: what the week's load added to resident memory (samples and
#       plot summaries) less what the hour's added, over the difference in samples; target 40 B.
#     plot columns: the median of 101 passes computing every pixel column's min and max of the
#       three series over all samples, at the program's plot width (856 pixels); the hour beside
#       the week. A walk over every sample of the week is shown for scale.
#     full redraw pass of a log: bench_redraw --log FILE, the window showing the whole log as
#       STALLVIZ_REPLAY shows it (every sample graphed), its RedrawPass median as above; the
#       week against the hour, target 1.5x. Both logs draw the same picture (six waves), so the
#       figure is the cost of the length alone. Beside it ZoomPass: zoomed in and back by
#       turns, so that every pass reads its pixel columns from the history anew.
# - Cgroup ranking: in the idle period too, each on a server of its own, the program watching a
#   test parent of 100 (and of 1,000) empty cgroups of the run's own with STALLVIZ_CGROUPS=top,
#   so its second window ranks them all, beside the same program watching the same parent
#   without the window (the peer); target at 1,000 cgroups: at most 5 ms of client CPU per
#   tick. And the 2,000-motion burst over the main window with the ranking of 1,000 open, beside
#   the burst without it, both on a 1920x1080 server of their own where the two windows lie side
#   by side (on the shared 1280x1024 one the ranking would cover the graph the motions cross).
#   Skipped, with the reason, where no cgroup can be made.
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
quick=0
[ "${1:-}" = "--quick" ] && quick=1
if [ -z "${STALLVIZ_XVFB_PID:-}" ]; then
  exec "$root/tests/support/xvfb_run.sh" -- "$0" "$@"
fi

build=${STALLVIZ_BENCH_BUILD:-$root/build-bench}
jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DSTALLVIZ_BENCH=ON -DSTALLVIZ_TESTS=OFF \
  >/dev/null || exit 1
cmake --build "$build" -j "$jobs" --target stallviz bench_first_frame bench_fast_idle \
  bench_redraw bench_motion_burst bench_minimal_client bench_replay bench_silent_server \
  >/dev/null || exit 1
# Only in a build with desktop notifications.
cmake --build "$build" -j "$jobs" --target bench_silent_notifications >/dev/null 2>&1
bin=$build/app/stallviz
memory_dir=/tmp
[ -d /dev/shm ] && [ -w /dev/shm ] && memory_dir=/dev/shm
work=$(mktemp -d "$memory_dir/stallviz-bench-XXXXXX")
pids=()
bench_cgroup=""
ranked_parents=()
cleanup() {
  for file in "$work"/*.client "$work"/*.server; do
    [ -s "$file" ] && pids+=("$(cat "$file")")
  done
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  [ -n "$bench_cgroup" ] && rmdir "$bench_cgroup" 2>/dev/null
  for parent in "${ranked_parents[@]}"; do
    rmdir "$parent"/c* 2>/dev/null
    rmdir "$parent" 2>/dev/null
  done
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/psi"
printf 'some avg10=1.25 avg60=0.80 avg300=0.40 total=123456\nfull avg10=0.00 avg60=0.00 avg300=0.00 total=0\n' >"$work/psi/cpu"
printf 'some avg10=0.50 avg60=0.30 avg300=0.10 total=65432\nfull avg10=0.25 avg60=0.10 avg300=0.05 total=32100\n' >"$work/psi/memory"
printf 'some avg10=3.00 avg60=2.00 avg300=1.00 total=987654\nfull avg10=1.50 avg60=1.00 avg300=0.50 total=456789\n' >"$work/psi/io"
# Seven values in turn, one a second, written in place (same length, no truncation), so that a
# kept descriptor re-read from its start always sees a whole file.
mkdir -p "$work/psi_moving"
write_moving() {  # step
  local k=$(($1 % 7))
  for r in cpu memory io; do
    printf 'some avg10=%d.%02d avg60=0.80 avg300=0.40 total=123456\nfull avg10=0.00 avg60=0.00 avg300=0.00 total=0\n' \
      "$((k + 1))" "$(((k * 13 + ${#r} * 7) % 100))" 1<>"$work/psi_moving/$r"
  done
}
write_moving 0
(step=0; while :; do sleep 1; step=$((step + 1)); write_moving "$step"; done) &
moving_writer=$!
pids+=("$moving_writer")
unshare_cmd=(unshare -m)
[ "$(id -u)" -ne 0 ] && unshare_cmd=(unshare -rm)
with_psi=("${unshare_cmd[@]}" sh -c 'mount --bind "$0" /proc/pressure && exec "$@"' "$work/psi")
with_moving_psi=("${unshare_cmd[@]}" sh -c 'mount --bind "$0" /proc/pressure && exec "$@"' \
  "$work/psi_moving")
if ! "${with_psi[@]}" true 2>/dev/null; then
  echo "note: no private mount namespace here; the machine's own /proc/pressure is read" >&2
  with_psi=()
  with_moving_psi=()
fi
past_the_plot=(env LD_PRELOAD="$build/bench/libbench_fast_idle.so" STALLVIZ_BENCH_FAST_WAITS=130)
themed=(--theme github-light)
large=(--geometry 7680x4320)
window_name='stallviz - wickerframe'

cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{s += $1} END {printf "%.0f\n", s}'; }
rss_kb() { awk '/^VmRSS:/ {print $2}' "/proc/$1/status"; }
now_ns() { date +%s%N; }
median() { printf '%s\n' "$@" | sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
samples_shown() { grep -c '%$' "$1" 2>/dev/null; }
start_bg() {  # output-file command... ; sets $started
  local out=$1
  shift
  "$@" >"$out" 2>&1 &
  started=$!
  pids+=("$started")
}

# ---- idle cost per tick, each client on its own X server

# Starts the command on a new Xvfb of the given size; the client's and the server's process
# ids land in $work/NAME.client and $work/NAME.server (the command execs, keeping the pid).
start_on_own_server() {  # name WxH command...
  local name=$1 size=$2
  shift 2
  "$root/tests/support/xvfb_run.sh" --size "$size" -- \
    sh -c 'echo "$STALLVIZ_XVFB_PID" >"$0.server.new"; mv "$0.server.new" "$0.server"
           echo "$$" >"$0.client.new"; mv "$0.client.new" "$0.client"; exec "$@"' \
    "$work/$name" "$@" >"$work/$name.out" 2>&1 &
  pids+=("$!")
}
client_of() { cat "$work/$1.client"; }
server_of() { cat "$work/$1.server"; }

# An empty cgroup of the run's own for the triggers' row, where the machine allows one.
cgroup_note=""
cgroup2_mount=$(awk '{for (i = 7; i < NF; i++) if ($i == "-") { if ($(i + 1) == "cgroup2") print $5; break }}' \
  /proc/self/mountinfo | head -n 1)
if [ -z "$cgroup2_mount" ]; then
  cgroup_note="no cgroup2 file system is mounted"
elif ! mkdir "$cgroup2_mount/stallviz-bench-$$" 2>/dev/null; then
  cgroup_note="cannot make a cgroup in $cgroup2_mount"
else
  bench_cgroup=$cgroup2_mount/stallviz-bench-$$
fi
bench_triggers="cpu some 500000 2000000; memory some 500000 2000000"

# Test parents of 100 and 1,000 empty cgroups for the ranking's rows.
ranked_parent() {  # count
  local parent=$cgroup2_mount/stallviz-bench-$$-$1
  mkdir "$parent" || return 1
  ranked_parents+=("$parent")
  for i in $(seq 1 "$1"); do mkdir "$parent/c$i" || return 1; done
  echo "$parent"
}
ranked_100=""
ranked_1000=""
if [ -n "$bench_cgroup" ]; then
  ranked_100=$(ranked_parent 100)
  ranked_1000=$(ranked_parent 1000)
  ranked_parents=("$cgroup2_mount/stallviz-bench-$$-100" "$cgroup2_mount/stallviz-bench-$$-1000")
fi

idle_period=30
idle_rounds=3
[ "$quick" = 1 ] && idle_period=4 && idle_rounds=1
idle_clients=(flat themed xload minimal minimal_kept flat_large themed_large steady_flat
  steady_themed changing_flat)
[ -n "$bench_cgroup" ] && idle_clients+=(plain watched untriggered)
[ -n "$ranked_1000" ] && idle_clients+=(ranked_100 unranked_100 ranked_1000 unranked_1000)
start_on_own_server flat 1280x1024 "${with_psi[@]}" "$bin"
start_on_own_server themed 1280x1024 "${with_psi[@]}" "$bin" "${themed[@]}"
start_on_own_server xload 1280x1024 xload -update 2
start_on_own_server minimal 1280x1024 "${with_psi[@]}" "$build/bench/bench_minimal_client"
start_on_own_server minimal_kept 1280x1024 "${with_psi[@]}" "$build/bench/bench_minimal_client" \
  --kept-open
start_on_own_server flat_large 7680x4320 "${with_psi[@]}" "$bin" "${large[@]}"
start_on_own_server themed_large 7680x4320 "${with_psi[@]}" "$bin" "${themed[@]}" "${large[@]}"
start_on_own_server steady_flat 1280x1024 "${past_the_plot[@]}" "${with_psi[@]}" "$bin"
start_on_own_server steady_themed 1280x1024 "${past_the_plot[@]}" "${with_psi[@]}" "$bin" \
  "${themed[@]}"
start_on_own_server changing_flat 1280x1024 "${past_the_plot[@]}" "${with_moving_psi[@]}" "$bin"
if [ -n "$bench_cgroup" ]; then
  start_on_own_server plain 1280x1024 "$bin"
  start_on_own_server watched 1280x1024 env STALLVIZ_CGROUP="$bench_cgroup" \
    STALLVIZ_TRIGGER="$bench_triggers" "$bin"
  start_on_own_server untriggered 1280x1024 env STALLVIZ_CGROUP="$bench_cgroup" "$bin"
fi
if [ -n "$ranked_1000" ]; then
  for count in 100 1000; do
    parent_var=ranked_$count
    start_on_own_server "ranked_$count" 1920x1080 "${with_psi[@]}" env \
      STALLVIZ_CGROUP="${!parent_var}" STALLVIZ_CGROUPS=top "$bin"
    start_on_own_server "unranked_$count" 1920x1080 "${with_psi[@]}" env \
      STALLVIZ_CGROUP="${!parent_var}" "$bin"
  done
fi
for _ in $(seq 1 200); do
  ready=1
  for name in "${idle_clients[@]}"; do [ -s "$work/$name.client" ] || ready=0; done
  [ "$ready" = 1 ] && break
  sleep 0.05
done
sleep 4
if [ -n "$bench_cgroup" ] && grep -q 'not armed\|^error' "$work/watched.out"; then
  cgroup_note="$(grep -m 1 'not armed\|^error' "$work/watched.out")"
fi
rss_flat=$(rss_kb "$(client_of flat)")
rss_themed=$(rss_kb "$(client_of themed)")
rss_peer=$(rss_kb "$(client_of xload)")
sleep 2
declare -A client_ticks server_ticks
for _ in $(seq 1 "$idle_rounds"); do
  declare -A c0 s0
  for name in "${idle_clients[@]}"; do
    c0[$name]=$(cpu_ns "$(client_of "$name")")
    s0[$name]=$(cpu_ns "$(server_of "$name")")
  done
  t0=$(now_ns)
  sleep "$idle_period"
  elapsed=$(($(now_ns) - t0))
  for name in "${idle_clients[@]}"; do
    client=$(($(cpu_ns "$(client_of "$name")") - ${c0[$name]}))
    server=$(($(cpu_ns "$(server_of "$name")") - ${s0[$name]}))
    client_ticks[$name]+=" $((client * 2000000 / elapsed))"
    server_ticks[$name]+=" $((server * 2000000 / elapsed))"
  done
done
declare -A tick_client tick_server tick_both
for name in "${idle_clients[@]}"; do
  # shellcheck disable=SC2086  # the lists are words on purpose
  tick_client[$name]=$(median ${client_ticks[$name]})
  # shellcheck disable=SC2086
  tick_server[$name]=$(median ${server_ticks[$name]})
  tick_both[$name]=$((${tick_client[$name]} + ${tick_server[$name]}))
done
for name in "${idle_clients[@]}"; do kill "$(client_of "$name")" 2>/dev/null; done
kill "$moving_writer" 2>/dev/null
wait  # their servers end with them

# ---- history: memory per sample, idle after it, and Refresh

hour=1800
day=43200
week=302400
own_pace=20
[ "$quick" = 1 ] && hour=300 && day=1200 && week=3000 && own_pace=4

# Starts the program with its first N quiet waits cut short and returns once the console shows
# N samples; sets $started.
feed() {  # name samples args...
  local name=$1 samples=$2
  shift 2
  start_bg "$work/$name.out" env LD_PRELOAD="$build/bench/libbench_fast_idle.so" \
    STALLVIZ_BENCH_FAST_WAITS="$samples" "${with_psi[@]}" "$bin" "$@"
  for _ in $(seq 1 3600); do
    [ "$(samples_shown "$work/$name.out")" -ge "$samples" ] && return 0
    kill -0 "$started" 2>/dev/null || break
    sleep 0.5
  done
  echo "feeding $samples samples ($name) did not finish" >&2
  return 1
}
idle_tick_us() {  # pid seconds
  local c0 t0
  c0=$(cpu_ns "$1")
  t0=$(now_ns)
  sleep "$2"
  echo $((($(cpu_ns "$1") - c0) * 2000000 / ($(now_ns) - t0)))
}
stop() { kill "$1" 2>/dev/null; wait "$1" 2>/dev/null; }

feed hour_flat "$hour"; hour_flat_pid=$started
feed hour_themed "$hour" "${themed[@]}"; hour_themed_pid=$started
hour_rss_flat=$(rss_kb "$hour_flat_pid")
hour_rss_themed=$(rss_kb "$hour_themed_pid")
hour_tick_themed_file=$work/hour_themed.tick
idle_tick_us "$hour_themed_pid" "$own_pace" >"$hour_tick_themed_file" &
hour_tick_flat=$(idle_tick_us "$hour_flat_pid" "$own_pace")
wait $!
hour_tick_themed=$(cat "$hour_tick_themed_file")
stop "$hour_flat_pid"
stop "$hour_themed_pid"

feed day "$day"; day_rss=$(rss_kb "$started"); stop "$started"

feed week "$week"; week_pid=$started
week_rss=$(rss_kb "$week_pid")
week_tick=$(idle_tick_us "$week_pid" "$own_pace")
window=$(xdotool search --name "^$window_name\$" 2>/dev/null | head -n 1)
headers_before=$(grep -c '^   t(s)' "$work/week.out")
xdotool mousemove --window "$window" 200 562 click 1
for _ in $(seq 1 100); do
  [ "$(grep -c '^   t(s)' "$work/week.out")" -gt "$headers_before" ] && break
  sleep 0.1
done
sleep 3
refresh_rss=$(rss_kb "$week_pid")
stop "$week_pid"
per_sample() {  # rss-kB samples
  awk -v a="$1" -v b="$hour_rss_flat" -v n="$2" -v h="$hour" 'BEGIN {printf "%.1f", (a - b) * 1024 / (n - h)}'
}
bytes_day=$(per_sample "$day_rss" "$day")
bytes_week=$(per_sample "$week_rss" "$week")

# ---- 2,000 motions, then "Run selftest": end of the burst to "SELFTEST OK"

burst_runs=5
[ "$quick" = 1 ] && burst_runs=1
burst_ms() {  # args...
  local runs=()
  for _ in $(seq 1 "$burst_runs"); do
    runs+=("$("$build/bench/bench_motion_burst" "$window_name" 2000 622 562 -- \
      "${with_psi[@]}" "$bin" "$@" | awk '{print $1}')")
  done
  median "${runs[@]}"
}
burst_flat=$(burst_ms)
burst_themed=$(burst_ms "${themed[@]}")
# The same beside the ranking of 1,000 cgroups, on a server where the windows lie side by side.
burst_wide_ms() {  # environment assignments...
  local runs=()
  for _ in $(seq 1 "$burst_runs"); do
    runs+=("$("$root/tests/support/xvfb_run.sh" --size 1920x1080 -- \
      "$build/bench/bench_motion_burst" "$window_name" 2000 622 562 -- \
      "${with_psi[@]}" env "$@" "$bin" | awk '{print $1}')")
  done
  median "${runs[@]}"
}
burst_ranked="-"
burst_unranked="-"
if [ -n "$ranked_1000" ]; then
  burst_ranked=$(burst_wide_ms STALLVIZ_CGROUP="$ranked_1000" STALLVIZ_CGROUPS=top)
  burst_unranked=$(burst_wide_ms STALLVIZ_CGROUP="$ranked_1000")
fi

# ---- the same burst while a notice waits on a notification server that never answers

settled_burst_ms() {  # env-assignments...
  "$build/bench/bench_motion_burst" --settle 5 "$window_name" 2000 622 562 -- \
    env "$@" "${with_psi[@]}" "$bin" | awk '{print $1}'
}
notice_note=""
burst_waiting=-
burst_settled=-
if [ ! -x "$build/bench/bench_silent_notifications" ]; then
  notice_note="this build has no desktop notifications (no libsystemd-dev)"
elif ! command -v dbus-daemon >/dev/null; then
  notice_note="no dbus-daemon (Debian package dbus-daemon)"
elif [ ${#with_psi[@]} -eq 0 ]; then
  notice_note="no fixture pressure files here, so the notice's threshold is not known to be passed"
else
  bus_address=unix:path=$work/bus
  dbus-daemon --config-file="$root/tests/support/session_bus.conf" --nofork \
    --address="$bus_address" >/dev/null 2>&1 &
  pids+=("$!")
  for _ in $(seq 1 100); do [ -S "$work/bus" ] && break; sleep 0.05; done
  DBUS_SESSION_BUS_ADDRESS=$bus_address "$build/bench/bench_silent_notifications" \
    >"$work/silent.out" 2>&1 &
  pids+=("$!")
  for _ in $(seq 1 100); do grep -q '^owned$' "$work/silent.out" && break; sleep 0.05; done
  # In turns, so that neither is favoured by what the machine does meanwhile.
  settled_runs=()
  waiting_runs=()
  for _ in $(seq 1 "$burst_runs"); do
    settled_runs+=("$(settled_burst_ms DBUS_SESSION_BUS_ADDRESS="$bus_address")")
    waiting_runs+=("$(settled_burst_ms DBUS_SESSION_BUS_ADDRESS="$bus_address" \
      STALLVIZ_NOTIFY="cpu some avg10 > 1 for 1")")
  done
  burst_settled=$(median "${settled_runs[@]}")
  burst_waiting=$(median "${waiting_runs[@]}")
  taken=$(grep -c '^Notify$' "$work/silent.out")
  if [ "$taken" -lt "$burst_runs" ]; then
    notice_note="only $taken of $burst_runs runs had a notice waiting"
    burst_waiting=-
  fi
fi

# ---- the same burst while the watch's requests wait on a server that never answers

"$build/bench/bench_silent_server" "$work/silent.port" &
pids+=("$!")
for _ in $(seq 1 100); do [ -s "$work/silent.port" ] && break; sleep 0.05; done
unserved_runs=()
unanswered_runs=()
for _ in $(seq 1 "$burst_runs"); do
  unserved_runs+=("$(settled_burst_ms)")
  # Its line on standard error, that the server does not answer, is not the table's.
  unanswered_runs+=("$(settled_burst_ms STALLVIZ_PROMETHEUS="http://127.0.0.1:$(cat "$work/silent.port")" \
    STALLVIZ_INSTANCE=127.0.0.1:9100 2>/dev/null)")
done
burst_unserved=$(median "${unserved_runs[@]}")
burst_unanswered=$(median "${unanswered_runs[@]}")

# ---- a storm of 20,000 motions, themed: motions worked off per second, start of the storm to
# "SELFTEST OK" (a lower bound: the sender may be the slower one)

storm=20000
storm_runs=3
[ "$quick" = 1 ] && storm=5000 && storm_runs=1
drain_rates=()
for _ in $(seq 1 "$storm_runs"); do
  whole_ms=$("$build/bench/bench_motion_burst" "$window_name" "$storm" 622 562 -- \
    "${with_psi[@]}" "$bin" "${themed[@]}" | awk '{print $2}')
  drain_rates+=("$(awk -v n="$storm" -v ms="$whole_ms" 'BEGIN {if (ms > 0) printf "%.0f", n * 1000 / ms; else print "-"}')")
done
drain_themed=$(median "${drain_rates[@]}")

# ---- start to first drawn frame (title line pixels, or anything in xload's window)

first_flat=$("$build/bench/bench_first_frame" "$window_name" 20 12 600 26 -- "$bin")
first_themed=$("$build/bench/bench_first_frame" "$window_name" 20 12 600 26 -- \
  "$bin" "${themed[@]}")
first_peer=$("$build/bench/bench_first_frame" "xload" 0 0 100 60 -- xload -update 2)

# ---- full redraw pass medians from the Google Benchmark program

redraw_repetitions=5
[ "$quick" = 1 ] && redraw_repetitions=2
redraw_median() {  # bench_redraw arguments
  pass_median RedrawPass "$@"
}
pass_median() {  # benchmark bench_redraw-arguments
  local pass=$1
  shift
  "$build/bench/bench_redraw" "$@" --benchmark_filter="$pass" \
    --benchmark_repetitions="$redraw_repetitions" --benchmark_report_aggregates_only=true \
    --benchmark_format=csv 2>/dev/null | awk -F, '/_median/ {printf "%.0f", $3}'
}
redraw_flat=$(redraw_median)
redraw_themed=$(redraw_median "${themed[@]}")

# ---- recorded logs: a week of rows a second apart beside an hour

log_hour=3600
log_week=604800
[ "$quick" = 1 ] && log_week=60480
"$build/bench/bench_replay" --write "$work/hour.csv" "$log_hour"
"$build/bench/bench_replay" --write "$work/week.csv" "$log_week"
replay_hour=$("$build/bench/bench_replay" "$work/hour.csv")
replay_week=$("$build/bench/bench_replay" "$work/week.csv")
redraw_log_hour=$(redraw_median --log "$work/hour.csv")
redraw_log_week=$(redraw_median --log "$work/week.csv")
zoom_log_hour=$(pass_median ZoomPass --log "$work/hour.csv")
zoom_log_week=$(pass_median ZoomPass --log "$work/week.csv")
field() { tr ' ' '\n' <<<"$1" | awk -F= -v k="$2" '$1 == k {print $2}'; }

# ---- the table

missed=0
is_number() { awk -v v="$1" 'BEGIN {exit !(v ~ /^-?[0-9]+(\.[0-9]+)?$/)}'; }
with_unit() { if [ "$1" = - ] || [ -z "$2" ]; then echo "$1"; else echo "$1 $2"; fi; }
print_row() {  # figure value peer unit ratio target verdict
  [ "$7" = MISSED ] && missed=1  # here: the verdict itself runs in a subshell
  printf '| %-62s | %12s | %12s | %6s | %12s | %-6s |\n' "$1" "$(with_unit "$2" "$4")" \
    "$(with_unit "$3" "$4")" "$5" "$6" "$7"
}
ratio_of() {  # value peer
  if is_number "$1" && is_number "$2" && awk -v b="$2" 'BEGIN {exit !(b > 0)}'; then
    awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'
  else
    echo "-"
  fi
}
verdict() {  # condition-for-awk value limit
  if is_number "$2" && awk -v v="$2" -v t="$3" "BEGIN {exit !($1)}"; then
    echo ok
  else
    echo MISSED
  fi
}
ratio_row() {  # figure value peer unit max-ratio: value at most max-ratio times peer
  local ratio
  ratio=$(ratio_of "$2" "$3")
  print_row "$1" "$2" "$3" "$4" "$ratio" "${5}x" "$(verdict 'v <= t' "$ratio" "$5")"
}
limit_row() {  # figure value peer unit limit [below]: value at most (or below) limit
  local condition='v <= t' shown="$5 $4"
  [ "${6:-}" = below ] && condition='v < t' && shown="< $5 $4"
  print_row "$1" "$2" "$3" "$4" "$(ratio_of "$2" "$3")" "$shown" "$(verdict "$condition" "$2" "$5")"
}
floor_row() {  # figure value peer unit floor: value at least floor
  print_row "$1" "$2" "$3" "$4" "$(ratio_of "$2" "$3")" ">= $5 $4" "$(verdict 'v >= t' "$2" "$5")"
}
info_row() {  # figure value peer unit: shown for scale, no target
  print_row "$1" "$2" "$3" "$4" "$(ratio_of "$2" "$3")" "-" ""
}

print_row figure stallviz peer "" ratio target ""
printf '|%s|%s|%s|%s|%s|%s|\n' "$(printf -- '-%.0s' $(seq 1 64))" "--------------" \
  "--------------" "--------" "--------------" "--------"
ratio_row "client CPU per idle tick, flat (peer: xload)" "${tick_client[flat]}" "${tick_client[xload]}" us 1.10
ratio_row "client CPU per idle tick, themed (peer: xload)" "${tick_client[themed]}" "${tick_client[xload]}" us 2.00
info_row "X server CPU per idle tick, flat (peer: xload's server)" "${tick_server[flat]}" "${tick_server[xload]}" us
info_row "X server CPU per idle tick, themed (peer: xload's server)" "${tick_server[themed]}" "${tick_server[xload]}" us
ratio_row "client + X server per idle tick, flat (peer: xload's)" "${tick_both[flat]}" "${tick_both[xload]}" us 2.00
ratio_row "client + X server per idle tick, themed (peer: xload's)" "${tick_both[themed]}" "${tick_both[xload]}" us 3.00
ratio_row "client CPU per steady tick, flat (peer: xload)" "${tick_client[steady_flat]}" "${tick_client[xload]}" us 1.50
info_row "X server CPU per steady tick, flat (peer: xload's server)" "${tick_server[steady_flat]}" "${tick_server[xload]}" us
info_row "X server CPU per steady tick, themed (peer: xload's server)" "${tick_server[steady_themed]}" "${tick_server[xload]}" us
ratio_row "client + X server per steady tick, flat (peer: xload's)" "${tick_both[steady_flat]}" "${tick_both[xload]}" us 2.00
ratio_row "client + X server per steady tick, themed (peer: xload's)" "${tick_both[steady_themed]}" "${tick_both[xload]}" us 2.50
info_row "client / X server per changing tick, flat" "${tick_client[changing_flat]} / ${tick_server[changing_flat]}" - us
ratio_row "client + X server per changing tick, flat (peer: minimal, kept)" "${tick_both[changing_flat]}" "${tick_both[minimal_kept]}" us 1.30
ratio_row "X server per idle tick at 7680x4320, flat (peer: 960x680)" "${tick_server[flat_large]}" "${tick_server[flat]}" us 1.50
ratio_row "X server per idle tick at 7680x4320, themed (peer: 960x680)" "${tick_server[themed_large]}" "${tick_server[themed]}" us 1.50
info_row "idle CPU per tick after $hour samples, flat (peer: xload)" "$hour_tick_flat" "${tick_client[xload]}" us
info_row "idle CPU per tick after $hour samples, themed (peer: xload)" "$hour_tick_themed" "${tick_client[xload]}" us
info_row "idle CPU per tick after $week samples, flat (peer: xload)" "$week_tick" "${tick_client[xload]}" us
limit_row "full redraw pass, flat (median)" "$redraw_flat" - us 500
limit_row "full redraw pass, themed (median)" "$redraw_themed" - us 3000
limit_row "2,000 motions: end of burst to SELFTEST OK, flat" "$burst_flat" - ms 10 below
limit_row "2,000 motions: end of burst to SELFTEST OK, themed" "$burst_themed" - ms 150
if [ -z "$notice_note" ]; then
  ratio_row "2,000 motions, a notice waiting on a silent server (peer: without)" "$burst_waiting" \
    "$burst_settled" ms 1.25
else
  print_row "2,000 motions, a notice waiting on a silent server" "-" "-" "" "-" "-" "skipped"
fi
ratio_row "2,000 motions, a server that never answers (peer: the files)" "$burst_unanswered" \
  "$burst_unserved" ms 1.25
floor_row "motions worked off per second in a storm of $storm, themed" "$drain_themed" - /s 5000
ratio_row "resident memory at start, flat (peer: xload)" "$rss_flat" "$rss_peer" kB 1.20
ratio_row "resident memory at start, themed (peer: xload)" "$rss_themed" "$rss_peer" kB 2.00
ratio_row "resident memory after $hour samples, flat (peer: xload)" "$hour_rss_flat" "$rss_peer" kB 1.20
ratio_row "resident memory after $hour samples, themed (peer: xload)" "$hour_rss_themed" "$rss_peer" kB 2.00
info_row "resident bytes per sample, $hour to $day samples" "$bytes_day" - B
limit_row "resident bytes per sample, $hour to $week samples" "$bytes_week" - B 40
limit_row "resident memory after Refresh on $week samples (peer: start)" "$refresh_rss" "$rss_flat" kB \
  $((rss_flat + 1024))
limit_row "start to first frame, flat (peer: xload)" "${first_flat%.*}" "${first_peer%.*}" ms 15
limit_row "start to first frame, themed (peer: xload)" "${first_themed%.*}" "${first_peer%.*}" ms 40
limit_row "log of $log_week samples: load, CPU (peer: $log_hour samples)" \
  "$(field "$replay_week" load_cpu_ms)" "$(field "$replay_hour" load_cpu_ms)" ms 2000
log_bytes=$(awk -v w="$(field "$replay_week" added_bytes)" -v h="$(field "$replay_hour" added_bytes)" \
  -v nw="$log_week" -v nh="$log_hour" 'BEGIN {printf "%.1f", (w - h) / (nw - nh)}')
limit_row "log of $log_week samples: resident bytes per sample" "$log_bytes" - B 40
info_row "plot columns of $log_week samples (peer: $log_hour samples)" \
  "$(field "$replay_week" columns_us)" "$(field "$replay_hour" columns_us)" us
info_row "walk over every one of $log_week samples (peer: their columns)" \
  "$(field "$replay_week" walk_us)" "$(field "$replay_week" columns_us)" us
ratio_row "full redraw pass, log of $log_week samples (peer: $log_hour samples)" \
  "$redraw_log_week" "$redraw_log_hour" us 1.50
info_row "zoomed redraw, log of $log_week samples (peer: $log_hour samples)" \
  "$zoom_log_week" "$zoom_log_hour" us
awk -v h="$hour" -v d="$day" -v w="$week" 'BEGIN {printf "At one sample per 2 s, %d samples are %.1f h of history, %d are %.1f h, %d are %.1f h.\n", h, h / 1800, d, d / 1800, w, w / 1800}'
if [ -n "$bench_cgroup" ] && [ -z "$cgroup_note" ]; then
  ratio_row "client CPU per idle tick, cgroup + 2 triggers (peer: plain)" "${tick_client[watched]}" "${tick_client[plain]}" us 1.10
  info_row "client CPU per idle tick, cgroup alone (peer: plain)" "${tick_client[untriggered]}" "${tick_client[plain]}" us
  echo "The cgroup rows' peer is the plain program beside them (all on the kernel's own files): an"
  echo "empty cgroup watched with \"$bench_triggers\" armed, and without."
else
  print_row "client CPU per idle tick, cgroup + 2 triggers" "-" "-" "" "-" "-" "skipped"
  echo "The cgroup row is skipped: $cgroup_note"
fi
if [ -n "$ranked_1000" ]; then
  info_row "client CPU per idle tick, ranking 100 cgroups (peer: no window)" "${tick_client[ranked_100]}" "${tick_client[unranked_100]}" us
  limit_row "client CPU per idle tick, ranking 1,000 cgroups (peer: no window)" "${tick_client[ranked_1000]}" "${tick_client[unranked_1000]}" us 5000
  info_row "X server CPU per idle tick, ranking 1,000 cgroups (peer: no window)" "${tick_server[ranked_1000]}" "${tick_server[unranked_1000]}" us
  limit_row "2,000 motions: end of burst to SELFTEST OK, ranking open (peer: none)" "$burst_ranked" "$burst_unranked" ms 10 below
  echo "The ranking rows' peer is the same program watching the same parent of empty cgroups"
  echo "without STALLVIZ_CGROUPS, on a server of its own; the bursts ran on 1920x1080 servers."
else
  print_row "cgroup ranking rows" "-" "-" "" "-" "-" "skipped"
  echo "The cgroup ranking rows are skipped: $cgroup_note"
fi
[ -n "$notice_note" ] && echo "The row with a notice waiting is skipped: $notice_note"
echo "For scale, the minimal client (bench/minimal_client.cpp: three pressure files read, one"
echo "console line, one polyline and one text) per idle tick, client / X server, beside xload's"
echo "${tick_client[xload]} / ${tick_server[xload]} us: opening the files with stdio every tick" \
  "${tick_client[minimal]} / ${tick_server[minimal]} us ($(ratio_of "${tick_client[minimal]}" "${tick_client[xload]}")x xload's client);"
echo "keeping them open and re-reading them with pread" \
  "${tick_client[minimal_kept]} / ${tick_server[minimal_kept]} us ($(ratio_of "${tick_client[minimal_kept]}" "${tick_client[xload]}")x)."

if [ "$quick" = 1 ]; then
  echo "quick run: figures shown, targets not enforced"
  exit 0
fi
exit "$missed"
