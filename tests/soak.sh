#!/usr/bin/env bash
# Long run of stallviz under a private Xvfb with pointer storms, button clicks and a theme,
# under valgrind or an ASan build: reports leaks, resident memory over time and cache sizes.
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
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/display" \
  >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
  kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
}
trap cleanup EXIT
for _ in $(seq 1 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n 1 "$work/display")"

if [ "$mode" = valgrind ]; then
  valgrind --leak-check=full --show-leak-kinds=definite,indirect --errors-for-leak-kinds=definite \
    --log-file="$work/leaks.log" "$binary" --theme "$theme" >"$work/out.log" 2>"$work/err.log" &
else
  ASAN_OPTIONS=detect_leaks=1:quarantine_size_mb=16:log_path="$work/leaks" \
    "$binary" --theme "$theme" >"$work/out.log" 2>"$work/err.log" &
fi
app_pid=$!
window=""
for _ in $(seq 1 300); do
  window=$(xdotool search --onlyvisible --name '^stallviz - wickerframe$' 2>/dev/null | head -n 1)
  [ -n "$window" ] && break
  sleep 0.1
done
[ -z "$window" ] && { echo "soak: the window never appeared"; cat "$work/err.log"; exit 1; }

rss_kb() { awk '/^VmRSS/ {print $2}' "/proc/$app_pid/status" 2>/dev/null; }
# The toolkit's own counters, read through gdb (needs debug symbols; not under valgrind).
cache_sizes() {
  [ "$mode" = asan ] && command -v gdb >/dev/null || { echo "n/a"; return; }
  gdb -p "$app_pid" -batch -ex 'print (long)colour_cache_size()' \
    -ex 'print (long)text_width_cache_size()' -ex 'print (long)shape_cache_size()' 2>/dev/null |
    awk '/^\$[0-9]+ = / {v[++n] = $3} END {printf "colour %s, text %s, shape %s", v[1], v[2], v[3]}'
}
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
  sleep 5  # quiet: the live watch samples every two seconds
  round=$((round + 1))
  if [ $((round % 3)) -eq 0 ]; then
    caches=$(cache_sizes)
    printf '%8d %10s  %s\n' $((SECONDS - start)) "$(rss_kb)" "$caches"
    echo "$caches" >>"$work/caches.log"
  fi
done
# The text-width cache is emptied past 8192 entries and the shape cache past 1024.
over=$(awk -F'[ ,]+' '$4 > 8193 || $6 > 1025 {print}' "$work/caches.log" 2>/dev/null)
[ -n "$over" ] && echo "soak: a cache grew past its limit: $over"

"$build/tests/soak_close" || kill "$app_pid"
for _ in $(seq 1 600); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
wait "$app_pid"
status=$?
app_pid=""
[ -n "$over" ] && status=1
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
