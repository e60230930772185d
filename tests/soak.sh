#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Long run of stallviz under a private Xvfb with pointer storms, button clicks and a theme,
# under valgrind or an ASan build: reports leaks, resident memory over time and cache sizes.
# Where a private mount namespace is allowed, the run also logs onto a small disk that fills and
# frees, with a FIFO over the cpu pressure file now and then; beside it, short runs write a
# screenshot onto a full disk and start with standard output closed.
#   tests/soak.sh [--seconds N] [--valgrind | --asan] [--theme NAME]
# Defaults: 600 seconds, --asan, theme github-dark. Not run by CI.
set -u
cd "$(dirname "$0")/.."

seconds=600
mode=asan
theme=github-dark
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds=$2; shift 2 ;;
    --minutes) seconds=$(($2 * 60)); shift 2 ;;
    --valgrind) mode=valgrind; shift ;;
    --asan) mode=asan; shift ;;
    --theme) theme=$2; shift 2 ;;
    *) echo "usage: tests/soak.sh [--seconds N | --minutes N] [--valgrind | --asan] [--theme NAME]" >&2
       exit 2 ;;
  esac
done

build=build
options=()
[ "$mode" = asan ] && build=build-asan && options=(-DSTALLVIZ_SANITIZE=ON)
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${options[@]}" >/dev/null || exit 1
cmake --build "$build" -j 8 --target stallviz soak_close >/dev/null || exit 1
binary=$build/app/stallviz

work=$(mktemp -d /tmp/stallviz-soak-XXXXXX)
start_xvfb() {  # name: a private server whose display number lands in $work/name.display
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/$1.display" \
    >"$work/$1.xvfb.log" 2>&1 &
  for _ in $(seq 1 100); do [ -s "$work/$1.display" ] && break; sleep 0.1; done
}
start_xvfb main
xvfb_pid=$!
start_xvfb side
side_xvfb_pid=$!
app_pid=""
holder_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
  [ -n "$holder_pid" ] && kill "$holder_pid" 2>/dev/null
  kill "$xvfb_pid" "$side_xvfb_pid" 2>/dev/null
  wait 2>/dev/null
}
trap cleanup EXIT
export DISPLAY=":$(head -n 1 "$work/main.display")"
side_display=":$(head -n 1 "$work/side.display")"

unshare_mount=(unshare -m)
[ "$(id -u)" -ne 0 ] && unshare_mount=(unshare -rm)
faults=0
"${unshare_mount[@]}" sh -c 'mount -t tmpfs tmpfs "$0"' "$work" 2>/dev/null && faults=1
[ "$faults" = 0 ] && echo "soak: no private mount namespace here: the disk and FIFO checks are skipped"

# The pressure files the program reads: copies of the kernel's, refreshed every round, bound
# over /proc/pressure, so that cpu can become a FIFO for a while.
psi=$work/psi
mkdir -p "$psi" "$work/disk"
refresh_pressure() {  # [fifo]: cpu a FIFO instead of a copy
  for r in cpu memory io; do
    [ "$r" = cpu ] && [ "${1:-}" = fifo ] && continue
    cat "/proc/pressure/$r" >"$psi/$r.tmp" 2>/dev/null && mv -f "$psi/$r.tmp" "$psi/$r"
  done
  if [ "${1:-}" = fifo ]; then
    rm -f "$psi/cpu" && mkfifo "$psi/cpu"
  fi
}
refresh_pressure
# About 275 bytes of log a second at --interval 0.2, twice that room, and 64 kB more.
disk_kb=$((seconds * 275 * 2 / 1024 + 64))

if [ "$mode" = valgrind ]; then
  run=(valgrind --leak-check=full --show-leak-kinds=definite,indirect
       --errors-for-leak-kinds=definite --log-file="$work/leaks.log" "$binary" --theme "$theme")
else
  export ASAN_OPTIONS=detect_leaks=1:quarantine_size_mb=16:log_path="$work/leaks"
  run=("$binary" --theme "$theme")
fi
if [ "$faults" = 1 ]; then
  # A sleeper keeps the namespace, and so the log's disk, after the program has ended.
  "${unshare_mount[@]}" sh -c 'mount -t tmpfs -o size="$1"k tmpfs "$2/disk" &&
      mount --bind "$2/psi" /proc/pressure && { sleep 100000 & echo $! >"$2/holder"; } &&
      shift 2 && exec "$@"' \
    sh "$disk_kb" "$work" "${run[@]}" --logging "$work/disk/log.csv" --interval 0.2 \
    >"$work/out.log" 2>"$work/err.log" &
else
  "${run[@]}" >"$work/out.log" 2>"$work/err.log" &
fi
app_pid=$!
window=""
for _ in $(seq 1 300); do
  window=$(xdotool search --onlyvisible --name '^stallviz - wickerframe$' 2>/dev/null | head -n 1)
  [ -n "$window" ] && break
  sleep 0.1
done
[ -z "$window" ] && { echo "soak: the window never appeared"; cat "$work/err.log"; exit 1; }
[ "$faults" = 1 ] && holder_pid=$(cat "$work/holder")

rss_kb() { awk '/^VmRSS/ {print $2}' "/proc/$app_pid/status" 2>/dev/null; }
# The toolkit's own counters, read through gdb (needs debug symbols; not under valgrind).
cache_sizes() {
  [ "$mode" = asan ] && command -v gdb >/dev/null || { echo "n/a"; return; }
  gdb -p "$app_pid" -batch -ex 'print (long)colour_cache_size()' \
    -ex 'print (long)text_width_cache_size()' -ex 'print (long)shape_cache_size()' \
    -ex 'print (long)text_width_cache_bytes()' 2>/dev/null |
    awk '/^\$[0-9]+ = / {v[++n] = $3}
         END {printf "colour %s, text %s, shape %s, text bytes %s", v[1], v[2], v[3], v[4]}'
}
disk=/proc/$app_pid/root$work/disk
# Fills the log's disk on one call and frees it on the next.
fill_or_free_disk() {
  if [ -e "$disk/filler" ]; then
    rm -f "$disk/filler"
  else
    dd if=/dev/zero of="$disk/filler" bs=4k 2>/dev/null
  fi
}
# Short runs on the side server: a screenshot onto a full disk must fail with its reason and
# leave nothing; a run with standard output closed must still answer the close request.
side_checks() {
  local side=$work/side
  rm -rf "$side" && mkdir -p "$side/disk"
  if [ "$faults" = 1 ]; then
    DISPLAY=$side_display "${unshare_mount[@]}" sh -c 'mount -t tmpfs -o size=64k tmpfs "$0" &&
        { "$1" --screenshot "$0/shot.png"; echo $? >"$0.status"; ls -A "$0" >"$0.left"; }' \
      "$side/disk" "$binary" >/dev/null 2>"$side/shot.err"
    grep -q "^error: cannot write screenshot $side/disk/shot.png: No space left on device$" \
        "$side/shot.err" && [ "$(cat "$side/disk.status")" = 1 ] && [ ! -s "$side/disk.left" ] ||
      { echo "soak: a screenshot onto a full disk: $(cat "$side/shot.err")"; side_failed=1; }
  fi
  DISPLAY=$side_display sh -c 'exec "$0" >&-' "$binary" 2>"$side/closed.err" &
  local closed_pid=$!
  DISPLAY=$side_display "$build/tests/soak_close" || kill "$closed_pid"
  for _ in $(seq 1 100); do kill -0 "$closed_pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$closed_pid" 2>/dev/null &&
    { echo "soak: standard output closed: the close request was not answered"; side_failed=1;
      kill -9 "$closed_pid"; }
  wait "$closed_pid" 2>/dev/null
}
side_failed=0
click() { xdotool mousemove --window "$window" "$1" "$2" click 1 >/dev/null 2>&1; }
storm() {  # a few hundred pointer moves across the window
  for i in $(seq 1 150); do
    xdotool mousemove --window "$window" $((RANDOM % 960)) $((RANDOM % 680)) >/dev/null 2>&1
  done
}
buttons=("622 562" "440 562" "200 562" "750 562" "750 562" "827 562" "827 562" "300 562" "200 562")

echo "soak: $mode, $seconds s, theme $theme, log in $work"
printf '%8s %10s  %s\n' "t(s)" "RSS(kB)" "caches"
start=$SECONDS
round=0
while [ $((SECONDS - start)) -lt "$seconds" ]; do
  kill -0 "$app_pid" 2>/dev/null || { echo "soak: the program died"; cat "$work/err.log"; exit 1; }
  storm
  click ${buttons[$((round % ${#buttons[@]}))]}
  if [ "$faults" = 1 ]; then
    [ $((round % 6)) -eq 2 ] || [ $((round % 6)) -eq 3 ] && fill_or_free_disk
    if [ $((round % 8)) -eq 4 ]; then refresh_pressure fifo; else refresh_pressure; fi
  fi
  sleep 5  # quiet: the live watch samples every two seconds
  [ $((round % 10)) -eq 9 ] && side_checks
  round=$((round + 1))
  if [ $((round % 3)) -eq 0 ]; then
    caches=$(cache_sizes)
    printf '%8d %10s  %s\n' $((SECONDS - start)) "$(rss_kb)" "$caches"
    echo "$caches" >>"$work/caches.log"
  fi
done
# The text-width cache is emptied past 8192 entries or 1 MiB of keys, the shape cache past
# 1024 entries.
over=$(awk -F'[ ,]+' '$4 > 8193 || $6 > 1025 || $9 > 1048576 {print}' "$work/caches.log" \
  2>/dev/null)
[ -n "$over" ] && echo "soak: a cache grew past its limit: $over"
[ "$faults" = 1 ] && [ -e "$disk/filler" ] && rm -f "$disk/filler"

"$build/tests/soak_close" || kill "$app_pid"
for _ in $(seq 1 600); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
wait "$app_pid"
status=$?
app_pid=""
[ -n "$over" ] && status=1
[ "$side_failed" = 1 ] && status=1
# The log on the disk that filled and freed: the header, whole rows only, one shutdown row
# at the end; as many lines saying writing failed as saying it works again.
if [ "$faults" = 1 ]; then
  log=/proc/$holder_pid/root$work/disk/log.csv
  bad=$(awk -v header="timestamp,app,event,psi_cpu_some_avg10,psi_mem_some_avg10,psi_io_some_avg10" '
    NR == 1 { if ($0 != header) print "line 1: " $0; next }
    !/^[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]T[0-9][0-9]:[0-9][0-9]:[0-9][0-9]Z,stallviz,(sample|shutdown),[^,]*,[^,]*,[^,]*$/ {
      print "line " NR ": " $0 }
    /,shutdown,/ { shutdowns++; last = NR }
    END { if (shutdowns != 1 || last != NR) print shutdowns " shutdown rows, the last at " last }
  ' "$log" 2>&1 | head -n 5)
  failed=$(grep -c "^error: cannot write logging file " "$work/err.log")
  again=$(grep -c "^error: logging file .* written again$" "$work/err.log")
  echo "soak: log $(wc -l <"$log") lines; writing failed $failed times, worked again $again times"
  [ -n "$bad" ] && { echo "soak: the log is torn: $bad"; status=1; }
  [ "$failed" -ne "$again" ] && { echo "soak: a failing log never recovered"; status=1; }
  kill "$holder_pid" 2>/dev/null
fi
echo "soak: exit status $status, $(grep -c . "$work/out.log") console lines, stderr: $(wc -c <"$work/err.log") bytes"
if [ "$mode" = valgrind ]; then
  grep -E "definitely lost|indirectly lost|ERROR SUMMARY" "$work/leaks.log"
  grep -q "definitely lost: [1-9]" "$work/leaks.log" && status=1
else
  if ls "$work"/leaks.* >/dev/null 2>&1; then
    echo "soak: sanitizer reports:"; head -n 40 "$work"/leaks.*; status=1
  else
    echo "soak: no leaks or sanitizer errors reported"
  fi
fi
exit "$status"
