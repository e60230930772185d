#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds stallviz when needed and starts it on your display with the given options. With no
# display reachable it runs the program under a private Xvfb and writes a screenshot instead,
# into the build folder (git ignores it) unless STALLVIZ_SCREENSHOT names another path.
#   ./run.sh [options]      e.g. ./run.sh --theme nord
set -euo pipefail
cd "$(dirname "$0")"

install_missing() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "run.sh: installing ${missing[*]}" >&2
  local sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null
}

install_missing g++ cmake make libx11-dev xfonts-base x11-utils
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSTALLVIZ_TESTS=OFF >/dev/null
cmake --build build -j "$(nproc)" --target stallviz >/dev/null

if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  exec build/app/stallviz "$@"
fi

install_missing xvfb
shot=${STALLVIZ_SCREENSHOT:-$PWD/build/stallviz-screenshot.png}
echo "run.sh: no display reachable; running stallviz under a private Xvfb" >&2
tests/support/xvfb_run.sh --size 1024x768 -- build/app/stallviz --screenshot "$shot" "$@"
echo "run.sh: screenshot of the window written to $shot" >&2
