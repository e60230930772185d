#!/usr/bin/env bash
# Runs the real program under a private Xvfb with fixture pressure files, beside xload as a
# peer, and prints one table of figures with the targets; exits non-zero when one is missed.
#   bench/run_bench.sh           the full run (about five minutes)
#   bench/run_bench.sh --quick   a short smoke run: checks that everything works, not the targets
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
quick=0
[ "${1:-}" = "--quick" ] && quick=1
if [ -z "${STALLVIZ_XVFB_PID:-}" ]; then
  exec "$root/tests/support/xvfb_run.sh" -- "$0" "$@"
fi

build=${STALLVIZ_BENCH_BUILD:-$root/build-bench}
# The C++ runtime linked in, as the figures in doc/performance.md were measured.
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DSTALLVIZ_BENCH=ON -DSTALLVIZ_TESTS=OFF \
  -DSTALLVIZ_STATIC_RUNTIME=ON >/dev/null || exit 1
cmake --build "$build" -j "$(nproc)" --target stallviz bench_first_frame bench_fast_idle \
  bench_redraw bench_motion_burst bench_minimal_client >/dev/null || exit 1
bin=$build/app/stallviz
# Fixtures and console output live in memory where possible, like the kernel's pressure files
# and a terminal: a disk file system's journal would otherwise be counted as the program's cost.
memory_dir=/tmp
[ -d /dev/shm ] && [ -w /dev/shm ] && memory_dir=/dev/shm
work=$(mktemp -d "$memory_dir/stallviz-bench-XXXXXX")
pids=()
bench_cgroup=""
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  [ -n "$bench_cgroup" ] && rmdir "$bench_cgroup" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# Fixture pressure files, bound over /proc/pressure in a private mount namespace when allowed.
mkdir -p "$work/psi"
printf 'some avg10=1.25 avg60=0.80 avg300=0.40 total=123456\nfull avg10=0.00 avg60=0.00 avg300=0.00 total=0\n' >"$work/psi/cpu"
printf 'some avg10=0.50 avg60=0.30 avg300=0.10 total=65432\nfull avg10=0.25 avg60=0.10 avg300=0.05 total=32100\n' >"$work/psi/memory"
printf 'some avg10=3.00 avg60=2.00 avg300=1.00 total=987654\nfull avg10=1.50 avg60=1.00 avg300=0.50 total=456789\n' >"$work/psi/io"
unshare_cmd=(unshare -m)
[ "$(id -u)" -ne 0 ] && unshare_cmd=(unshare -rm)
with_psi=("${unshare_cmd[@]}" sh -c 'mount --bind "$0" /proc/pressure && exec "$@"' "$work/psi")
if ! "${with_psi[@]}" true 2>/dev/null; then
  echo "note: no private mount namespace here; the machine's own /proc/pressure is read" >&2
  with_psi=()
fi

cpu_ns() { awk '{print $1}' "/proc/$1/schedstat"; }
rss_kb() { awk '/^VmRSS:/ {print $2}' "/proc/$1/status"; }
now_ms() { date +%s%3N; }
start_bg() {  # output-file command... ; sets $started
  local out=$1
  shift
  "$@" >"$out" 2>&1 &
  started=$!
  pids+=("$started")
}

idle_seconds=60
[ "$quick" = 1 ] && idle_seconds=6
ticks=$((idle_seconds / 2))

# An empty cgroup of the run's own for row 5, where the machine allows one.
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

# 1 and 2: idle cost per tick and resident memory after start-up, side by side with the peer
# and with a minimal client that reads, prints and draws one sample in the plainest way.
# 5 in the same minute: the program watching that cgroup with two triggers armed, beside the
# plain program; both read the kernel's own pressure files. The cgroup watched without
# triggers tells the triggers' part.
if [ -n "$bench_cgroup" ]; then
  start_bg "$work/plain.out" "$bin"; plain=$started
  start_bg "$work/watched.out" env STALLVIZ_CGROUP="$bench_cgroup" \
    STALLVIZ_TRIGGER="$bench_triggers" "$bin"; watched=$started
  start_bg "$work/untriggered.out" env STALLVIZ_CGROUP="$bench_cgroup" "$bin"; untriggered=$started
fi
start_bg "$work/flat.out" "${with_psi[@]}" "$bin"; flat=$started
start_bg "$work/themed.out" "${with_psi[@]}" "$bin" --theme github-light; themed=$started
start_bg "$work/xload.out" xload -update 2; peer=$started
start_bg "$work/minimal.out" "${with_psi[@]}" "$build/bench/bench_minimal_client"; minimal=$started
sleep 4
rss_flat=$(rss_kb "$flat"); rss_themed=$(rss_kb "$themed"); rss_peer=$(rss_kb "$peer")
c0_flat=$(cpu_ns "$flat"); c0_themed=$(cpu_ns "$themed"); c0_peer=$(cpu_ns "$peer")
c0_minimal=$(cpu_ns "$minimal")
if [ -n "$bench_cgroup" ]; then
  if grep -q 'not armed\|^error' "$work/watched.out"; then
    cgroup_note="$(grep -m 1 'not armed\|^error' "$work/watched.out")"
  fi
  c0_plain=$(cpu_ns "$plain"); c0_watched=$(cpu_ns "$watched")
  c0_untriggered=$(cpu_ns "$untriggered")
fi
sleep "$idle_seconds"
if [ -n "$bench_cgroup" ] && [ -z "$cgroup_note" ]; then
  tick_plain=$((($(cpu_ns "$plain") - c0_plain) / 1000 / ticks))
  tick_watched=$((($(cpu_ns "$watched") - c0_watched) / 1000 / ticks))
  tick_untriggered=$((($(cpu_ns "$untriggered") - c0_untriggered) / 1000 / ticks))
fi
if [ -n "$bench_cgroup" ]; then
  kill "$plain" "$watched" "$untriggered" 2>/dev/null
  wait "$plain" "$watched" "$untriggered" 2>/dev/null
fi
tick_flat=$((($(cpu_ns "$flat") - c0_flat) / 1000 / ticks))
tick_themed=$((($(cpu_ns "$themed") - c0_themed) / 1000 / ticks))
tick_peer=$((($(cpu_ns "$peer") - c0_peer) / 1000 / ticks))
tick_minimal=$((($(cpu_ns "$minimal") - c0_minimal) / 1000 / ticks))
kill "$flat" "$themed" "$peer" "$minimal" 2>/dev/null
wait "$flat" "$themed" "$peer" "$minimal" 2>/dev/null

# 2: resident memory after an hour of samples (1800, with the quiet wait shortened), then the
# idle cost per tick from there on, at the program's own pace, with an hour of history.
hour_seconds=30
[ "$quick" = 1 ] && hour_seconds=4
after_hour() {  # args... ; prints "resident-kB tick-us"
  start_bg "$work/hour.out" env LD_PRELOAD="$build/bench/libbench_fast_idle.so" \
    STALLVIZ_BENCH_FAST_WAITS=1800 "${with_psi[@]}" "$bin" "$@"
  local pid=$started
  for _ in $(seq 1 600); do
    [ "$(grep -c '%$' "$work/hour.out" 2>/dev/null)" -ge 1800 ] && break
    sleep 0.1
  done
  local rss c0
  rss=$(rss_kb "$pid")
  c0=$(cpu_ns "$pid")
  sleep "$hour_seconds"
  echo "$rss $((($(cpu_ns "$pid") - c0) / 1000 / (hour_seconds / 2)))"
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
}
read -r hour_flat hour_tick_flat < <(after_hour)
read -r hour_themed hour_tick_themed < <(after_hour --theme github-light)

# 3: 2,000 pointer motions, then a click on "Run selftest": time until "SELFTEST OK".
burst_ms() {  # args...
  start_bg "$work/burst.out" "${with_psi[@]}" "$bin" "$@"
  local pid=$started
  local window=""
  for _ in $(seq 1 100); do
    window=$(xdotool search --name '^stallviz - wickerframe$' 2>/dev/null | head -n 1)
    [ -n "$window" ] && break
    sleep 0.1
  done
  sleep 1
  # Timed from the first motion: the burst is queued at server speed, drained, then the
  # click is answered.
  local t0
  t0=$(now_ms)
  "$build/bench/bench_motion_burst" "$window" 2000
  xdotool mousemove --window "$window" 622 562 click 1
  for _ in $(seq 1 6000); do
    grep -q 'SELFTEST OK' "$work/burst.out" && break
    sleep 0.005
  done
  echo $(($(now_ms) - t0))
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
}
burst_flat=$(burst_ms)
burst_themed=$(burst_ms --theme github-light)

# 4: start to first drawn frame (title line pixels, or anything in xload's window).
first_flat=$("$build/bench/bench_first_frame" "stallviz - wickerframe" 20 12 600 26 -- "$bin")
first_themed=$("$build/bench/bench_first_frame" "stallviz - wickerframe" 20 12 600 26 -- \
  "$bin" --theme github-light)
first_peer=$("$build/bench/bench_first_frame" "xload" 0 0 100 60 -- xload -update 2)

# Full redraw pass medians from the Google Benchmark program.
redraw_median() {  # bench_redraw arguments
  "$build/bench/bench_redraw" "$@" --benchmark_filter=RedrawPass --benchmark_repetitions=5 \
    --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null |
    awk -F, '/_median/ {printf "%.0f", $3}'
}
redraw_flat=$(redraw_median)
redraw_themed=$(redraw_median --theme github-light)

missed=0
row() {  # figure value peer target-limit unit
  local ratio="-"
  [ "$3" != "-" ] && [ "$3" -gt 0 ] 2>/dev/null && ratio=$(awk -v a="$2" -v b="$3" 'BEGIN {printf "%.2f", a / b}')
  local verdict=ok
  if ! awk -v v="$2" -v t="$4" 'BEGIN {exit !(v != "" && v + 0 >= 0 && v + 0 <= t + 0)}'; then
    verdict=MISSED
    missed=1
  fi
  printf '| %-36s | %10s | %10s | %6s | %10s | %-6s |\n' "$1" "$2 $5" "$3 $5" "$ratio" "$4 $5" "$verdict"
}
info_row() {  # figure value peer unit: shown for scale, no target
  printf '| %-36s | %10s | %10s | %6s | %10s | %-6s |\n' "$1" "$2 $4" "$3 $4" "-" "-" ""
}
min() { [ "$1" -lt "$2" ] && echo "$1" || echo "$2"; }

printf '| %-36s | %10s | %10s | %6s | %10s | %-6s |\n' figure stallviz xload ratio target ""
printf '|%s|%s|%s|%s|%s|%s|\n' "--------------------------------------" "------------" "------------" "--------" "------------" "--------"
row "idle CPU per tick, flat" "$tick_flat" "$tick_peer" "$(min "$tick_peer" 300)" us
row "idle CPU per tick, themed" "$tick_themed" "$tick_peer" 1200 us
info_row "idle CPU per tick after 1 h, flat" "$hour_tick_flat" "$tick_peer" us
info_row "idle CPU per tick after 1 h, themed" "$hour_tick_themed" "$tick_peer" us
row "full redraw pass, flat (median)" "$redraw_flat" - 500 us
row "full redraw pass, themed (median)" "$redraw_themed" - 3000 us
row "2,000-motion burst drain, flat" "$burst_flat" - 1000 ms
row "2,000-motion burst drain, themed" "$burst_themed" - 5000 ms
row "resident memory at start, flat" "$rss_flat" "$rss_peer" $((rss_peer * 12 / 10)) kB
row "resident memory at start, themed" "$rss_themed" "$rss_peer" $((rss_peer * 2)) kB
row "resident memory after 1 h, flat" "$hour_flat" "$rss_peer" $((rss_peer * 12 / 10)) kB
row "resident memory after 1 h, themed" "$hour_themed" "$rss_peer" $((rss_peer * 2)) kB
row "start to first frame, flat" "${first_flat%.*}" "${first_peer%.*}" 15 ms
row "start to first frame, themed" "${first_themed%.*}" "${first_peer%.*}" 40 ms
if [ -z "$cgroup_note" ]; then
  row "idle CPU per tick, cgroup + triggers" "$tick_watched" "$tick_plain" $((tick_plain * 11 / 10)) us
  info_row "idle CPU per tick, cgroup only" "$tick_untriggered" "$tick_plain" us
else
  printf '| %-36s | skipped: %s\n' "idle CPU per tick, cgroup + triggers" "$cgroup_note"
fi
echo "The cgroup rows' second column is the plain program beside them (all on the kernel's files),"
echo "not xload: an empty cgroup watched with \"$bench_triggers\" armed, and without."
echo "For scale, beside them: a minimal client (bench/minimal_client.cpp: three pressure files"
echo "read with stdio, one console line, one polyline and one text) took $tick_minimal us per idle tick."

if [ "$quick" = 1 ]; then
  echo "quick run: figures shown, targets not enforced"
  exit 0
fi
exit "$missed"
