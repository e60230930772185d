#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what the tests need, builds, and runs every test.
#   ./test.sh          the normal build and the whole test suite
#   ./test.sh --ci     also the sanitizer builds and short fuzzing runs (what CI runs)
set -euo pipefail
cd "$(dirname "$0")"

packages=(g++ cmake make pkg-config libx11-dev libgtest-dev libbenchmark-dev libpng-dev
          xvfb xfonts-base x11-utils xdotool x11-apps twm util-linux mount strace
          desktop-file-utils man-db dpkg dpkg-dev file lintian
          libcurl4-openssl-dev nlohmann-json3-dev prometheus prometheus-node-exporter)
ci=0
[ "${1:-}" = "--ci" ] && ci=1
[ "$ci" = 1 ] && packages+=(clang libclang-rt-14-dev)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "test.sh: installing ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null
fi

jobs=$(nproc)
# CI builds treat every compiler warning as an error.
werror=()
[ "$ci" = 1 ] && werror=(-DSTALLVIZ_WERROR=ON)
build_and_test() {  # build-dir [cmake options...]
  local dir=$1
  shift
  # Tests on whatever an earlier configuration (run.sh's, say) left in the cache.
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSTALLVIZ_TESTS=ON "${werror[@]}" "$@" \
    >/dev/null
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" --output-on-failure --no-tests=error -j "$jobs"
}

fuzz_briefly() {  # each libFuzzer target for a bounded time, starting from the saved corpus
  cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
    -DSTALLVIZ_FUZZ=ON -DSTALLVIZ_TESTS=OFF "${werror[@]}" >/dev/null
  cmake --build build-fuzz -j "$jobs" --target fuzz_psi fuzz_options fuzz_png fuzz_replay fuzz_prometheus
  for target in psi options png replay prometheus; do
    local corpus
    corpus=$(mktemp -d /tmp/stallviz-corpus-XXXXXX)
    cp fuzz/corpus/"$target"/* "$corpus"/
    build-fuzz/fuzz/fuzz_"$target" -max_total_time=20 -timeout=5 "$corpus" 2>&1 | tail -n 3
    rm -rf "$corpus"
  done
}

build_and_test build
if [ "$ci" = 1 ]; then
  build_and_test build-asan -DSTALLVIZ_SANITIZE=ON
  cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSTALLVIZ_TSAN=ON "${werror[@]}" >/dev/null
  cmake --build build-tsan -j "$jobs"
  ctest --test-dir build-tsan --output-on-failure -j "$jobs" -R 'csv_logger|worker|prometheus_source|prometheus_watch'
  fuzz_briefly
fi
