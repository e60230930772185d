#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds stallviz when needed and starts it on your display with the given options. With no
# display reachable it runs the program under a private Xvfb and writes a screenshot instead,
# into the build folder (git ignores it) unless STALLVIZ_SCREENSHOT names another path.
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

install_missing_packages run.sh xvfb
shot=${STALLVIZ_SCREENSHOT:-$PWD/build/stallviz-screenshot.png}
echo "run.sh: no display reachable; running stallviz under a private Xvfb" >&2
tests/support/xvfb_run.sh --size 1024x768 -- build/app/stallviz --screenshot "$shot" "$@"
echo "run.sh: screenshot of the window written to $shot" >&2
