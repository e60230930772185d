#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds stallviz when needed and starts it on your display with the given options. With no
# display reachable it runs the program under a private Xvfb and, once its third sample is in,
# writes a screenshot of its window into the build folder (git ignores it) unless
# STALLVIZ_SCREENSHOT names another path.
#   ./run.sh [options]      e.g. ./run.sh --theme nord
set -euo pipefail
cd "$(dirname "$0")"
source tests/support/packages.sh

install_missing_packages run.sh g++ cmake make libx11-dev xfonts-base x11-utils
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSTALLVIZ_TESTS=OFF >/dev/null
cmake --build build -j "$(nproc)" --target stallviz >/dev/null

if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  exec build/app/stallviz "$@"
fi

# Under the private server: the program runs until its third sample is on the console (or, with
# no pressure to sample, for 15 seconds); then its window is captured and the program ended. A
# program that ends by itself (--help, a usage error) leaves no screenshot and gives its status.
capture_after_samples() {  # png program [options...]
  local png=$1
  shift
  local console
  console=$(mktemp /tmp/stallviz-run-XXXXXX)
  "$@" > >(tee "$console") &
  local program=$! tenths=0
  # After the console's header, whose last column is "(avg10 some-stall %)", each sample is one
  # line ending in a percentage.
  while [ "$(grep -c '%$' "$console")" -lt 3 ] && [ "$tenths" -lt 150 ] &&
        kill -0 "$program" 2>/dev/null; do
    sleep 0.1
    tenths=$((tenths + 1))
  done
  rm -f "$console"
  if ! kill -0 "$program" 2>/dev/null; then
    wait "$program"
    return
  fi
  sleep 0.3  # the frame of the last sample drawn
  local status=0
  xwd -silent -name "stallviz - wickerframe" | xwdtopnm 2>/dev/null | pnmtopng >"$png.tmp$$" &&
    mv "$png.tmp$$" "$png" || status=$?
  rm -f "$png.tmp$$"
  kill "$program"
  wait "$program" 2>/dev/null
  if [ "$status" -eq 0 ]; then
    echo "run.sh: screenshot written to $png" >&2
  else
    echo "run.sh: error: the window could not be captured" >&2
  fi
  return "$status"
}
export -f capture_after_samples

install_missing_packages run.sh xvfb x11-apps netpbm
shot=${STALLVIZ_SCREENSHOT:-$PWD/build/stallviz-screenshot.png}
mkdir -p "$(dirname "$shot")"
echo "run.sh: no display reachable; running stallviz under a private Xvfb" >&2
exec tests/support/xvfb_run.sh --size 1024x768 -- \
  bash -c 'capture_after_samples "$@"' run.sh "$shot" build/app/stallviz "$@"
