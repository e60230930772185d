#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs one command against a private Xvfb: a free display chosen by the server itself, waited
# for until it answers, and stopped afterwards whatever the command did.
#   xvfb_run.sh [--depth N] [--size WxH] [--wm twm|openbox] -- command [args...]
set -u
depth=24
size=1280x1024
wm=""
while [ $# -gt 0 ]; do
  case "$1" in
    --depth) depth=$2; shift 2 ;;
    --size) size=$2; shift 2 ;;
    --wm) wm=$2; shift 2 ;;
    --) shift; break ;;
    *) break ;;
  esac
done
if ! command -v Xvfb >/dev/null 2>&1; then
  echo "xvfb_run: Xvfb is not installed (Debian package xvfb)" >&2
  exit 1
fi

work=$(mktemp -d /tmp/stallviz-xvfb-XXXXXX)
Xvfb -displayfd 3 -screen 0 "${size}x${depth}" -nolisten tcp -noreset \
  3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
wm_pid=""
cleanup() {
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null
  kill "$xvfb_pid" 2>/dev/null
  wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

for _ in $(seq 1 200); do
  [ -s "$work/display" ] && break
  if ! kill -0 "$xvfb_pid" 2>/dev/null; then
    echo "xvfb_run: Xvfb did not start:" >&2
    cat "$work/xvfb.log" >&2
    exit 1
  fi
  sleep 0.05
done
if [ ! -s "$work/display" ]; then
  echo "xvfb_run: Xvfb gave no display number in time" >&2
  exit 1
fi
export DISPLAY=":$(head -n 1 "$work/display")"
export STALLVIZ_XVFB_PID=$xvfb_pid

if [ -n "$wm" ]; then
  "$wm" >"$work/wm.log" 2>&1 &
  wm_pid=$!
  sleep 0.5
fi

"$@"
status=$?
exit $status
