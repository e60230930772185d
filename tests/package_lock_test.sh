#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# run.sh and test.sh wait for the package manager while another process holds one of its
# locks: they say so once, go on only once it is released, and give up after their patience.
# Stand-in lock files are locked here the way apt and dpkg lock theirs, so the host's package
# manager is never held up.
#   package_lock_test.sh SOURCE_DIR HOLD_FILE_LOCK
set -u
src=$1
hold_file_lock=$2
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

work=$(mktemp -d /tmp/stallviz-lock-XXXXXX)
trap 'rm -rf "$work"' EXIT
# shellcheck source=support/packages.sh
source "$src/tests/support/packages.sh"
package_manager_locks=("$work/lock-frontend" "$work/lists-lock")

# Waits up to ten seconds for FILE to hold TEXT.
await_text() {  # file text
  for _ in $(seq 1 200); do
    grep -qF -- "$2" "$1" 2>/dev/null && return 0
    sleep 0.05
  done
  return 1
}

# Starts a holder of LOCK whose lock lasts until the descriptor 3 of this shell is closed.
hold() {  # lock
  rm -f "$work/release" "$work/held"
  mkfifo "$work/release"
  "$hold_file_lock" "$1" <"$work/release" >"$work/held" &
  holder=$!
  exec 3>"$work/release"
  await_text "$work/held" held || fail "the stand-in lock $1 was not taken"
}
release() { exec 3>&-; wait "$holder"; }

said=$(wait_for_package_manager test 2>&1) || fail "no lock held, yet the wait failed: $said"
[ -z "$said" ] || fail "no lock held, yet the wait said: $said"

hold "$work/lists-lock"
wait_for_package_manager test 2>"$work/said" 3>&- &
waiter=$!
expected="test: waiting for the package manager's lock, held by process $holder (hold_file_lock)"
await_text "$work/said" "$expected" || fail "no word of the wait: $(cat "$work/said")"
kill -0 "$waiter" 2>/dev/null || fail "the wait ended while the lock was held"
release
wait "$waiter" || fail "the wait failed after the lock was released"
[ "$(cat "$work/said")" = "$expected" ] || fail "the wait said more than once: $(cat "$work/said")"

hold "$work/lock-frontend"
said=$(package_lock_patience=1 wait_for_package_manager test 2>&1) &&
  fail "the wait went on although the lock stayed held"
case "$said" in
  *"test: the package manager is still busy after 1 s"*) ;;
  *) fail "no word of giving up: $said" ;;
esac
release

[ "$failures" -eq 0 ] && echo "package manager locks: all checks passed"
exit "$failures"
