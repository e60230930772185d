#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what the tests need, builds, and runs every test.
#   ./test.sh          the normal build and the whole test suite
#   ./test.sh --ci     also the sanitizer builds and short fuzzing runs (what CI runs)
set -euo pipefail
cd "$(dirname "$0")"
# Installs through apt-get that waits for the package manager's locks instead of failing on
# them (DPkg::Lock::Timeout, with the holder named on standard error).
source tests/support/packages.sh

packages=(g++ cmake make pkg-config libx11-dev libgtest-dev libbenchmark-dev libpng-dev
          xvfb xfonts-base x11-utils xdotool x11-apps twm util-linux mount strace
          desktop-file-utils man-db dpkg dpkg-dev file lintian appstream
          libcurl4-openssl-dev nlohmann-json3-dev prometheus prometheus-node-exporter
          libsystemd-dev dbus-daemon dunst)
ci=0
[ "${1:-}" = "--ci" ] && ci=1
[ "$ci" = 1 ] && packages+=(clang libclang-rt-14-dev)
install_missing_packages test.sh "${packages[@]}"

jobs=$(nproc)
# Most tests wait on the program, its two-second samples and the X server rather than on a
# processor, so twice as many run at once as there are processors.
test_jobs=$((2 * jobs))
# CI builds treat every compiler warning as an error.
werror=()
[ "$ci" = 1 ] && werror=(-DSTALLVIZ_WERROR=ON)
configure() {  # build-dir [cmake options...]
  local dir=$1
  shift
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${werror[@]}" "$@" >/dev/null
}
run_tests() {  # build-dir [ctest options...]
  local dir=$1
  shift
  ctest --test-dir "$dir" --output-on-failure --no-tests=error -j "$test_jobs" "$@"
}

# The next passes are built while the tests of this one run, at the lowest priority: the tests
# mostly wait, and take a processor back whenever they need one.
declare -A background_builds=()  # build-dir -> the process group building it
stop_background_builds() {
  local group
  for group in "${background_builds[@]}"; do kill -- "-$group" 2>/dev/null || true; done
}
trap stop_background_builds EXIT
build_meanwhile() {  # build-dir [cmake --build options...]
  local dir=$1
  shift
  # A process group of its own, so that a failed test run stops its compilers as well. Not a
  # session of its own: the scheduler would give that a share beside the tests' whatever its
  # priority.
  set -m
  nice -n 19 cmake --build "$dir" -j "$jobs" "$@" >"$dir/build.log" 2>&1 &
  background_builds[$dir]=$!
  set +m
}
finish_build() {  # build-dir
  local status=0
  wait "${background_builds[$1]}" || status=$?
  unset "background_builds[$1]"
  [ "$status" -eq 0 ] || { cat "$1/build.log"; echo "test.sh: building $1 failed"; }
  return "$status"
}

# Each libFuzzer target for 20 seconds of a processor, starting from the saved corpus: all at
# once, for as long as gives each of them that share of the processors there are.
fuzz_briefly() {
  local fuzzers=(build-fuzz/fuzz/fuzz_*)  # the target "fuzzers" builds them all
  local at_once=$((jobs < ${#fuzzers[@]} ? jobs : ${#fuzzers[@]}))
  local seconds=$((20 * ${#fuzzers[@]} / at_once))
  local work pids=() fuzzer name failed=0
  work=$(mktemp -d /tmp/stallviz-fuzz-XXXXXX)
  for fuzzer in "${fuzzers[@]}"; do
    name=${fuzzer##*/fuzz_}
    mkdir "$work/$name"
    cp fuzz/corpus/"$name"/* "$work/$name"/
    "$fuzzer" -max_total_time="$seconds" -timeout=5 "$work/$name" >"$work/$name.log" 2>&1 &
    pids+=($!)
  done
  for i in "${!fuzzers[@]}"; do
    name=${fuzzers[$i]##*/fuzz_}
    if wait "${pids[$i]}"; then
      tail -n 3 "$work/$name.log"
    else
      tail -n 40 "$work/$name.log"
      echo "test.sh: fuzz_$name failed"
      failed=1
    fi
  done
  rm -rf "$work"
  return "$failed"
}

# With the tests, whatever an earlier configuration (run.sh's, say) left in the cache.
configure build -DSTALLVIZ_TESTS=ON
cmake --build build -j "$jobs"
if [ "$ci" = 0 ]; then
  run_tests build
  exit
fi
# The whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer.
configure build-asan -DSTALLVIZ_TESTS=ON -DSTALLVIZ_SANITIZE=ON
build_meanwhile build-asan
run_tests build
finish_build build-asan
# Under ThreadSanitizer, what runs on more than one thread: the worker and the log. The fuzzers
# are built beside it, so that neither waits for the other once the sanitizer's suite is done.
configure build-tsan -DSTALLVIZ_TESTS=ON -DSTALLVIZ_TSAN=ON
configure build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DSTALLVIZ_FUZZ=ON -DSTALLVIZ_TESTS=OFF
build_meanwhile build-tsan --target threaded_tests
build_meanwhile build-fuzz --target fuzzers
run_tests build-asan
finish_build build-tsan
run_tests build-tsan -L threads
finish_build build-fuzz
fuzz_briefly
