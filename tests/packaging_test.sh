#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installing stallviz: the files an install puts in place, the desktop entry and the manual
# page validated; the Debian package built twice from the source in two fresh folders, the same
# bytes both times and accepted by lintian without an error or a warning; and (as root, with
# dpkg) the package installed, used and removed.
#   packaging_test.sh SOURCE_DIR BUILD_DIR VERSION
set -u
src=$1
build=$2
version=$3
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

work=$(mktemp -d /tmp/stallviz-packaging-XXXXXX)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null || fail "cmake --install"
for f in bin/stallviz share/man/man1/stallviz.1 share/applications/stallviz.desktop \
         share/icons/hicolor/scalable/apps/stallviz.svg share/doc/stallviz/copyright; do
  [ -f "$prefix/$f" ] || fail "missing $f after install"
done
[ "$("$prefix/bin/stallviz" --version)" = "stallviz $version" ] || fail "installed binary --version"
# With the notification module, the installed program finds it: it gets as far as the display.
loads_notifications() {  # program
  STALLVIZ_NOTIFY="cpu some avg10 > 1 for 1" DISPLAY= "$1" >/dev/null 2>&1
  [ $? -eq 1 ]
}
if [ -f "$build/app/stallviz-notify.so" ]; then
  loads_notifications "$prefix/bin/stallviz" || fail "the installed program loads no notification module"
fi

out=$(desktop-file-validate "$prefix/share/applications/stallviz.desktop" 2>&1) ||
  fail "desktop-file-validate: $out"
[ -z "$out" ] || fail "desktop-file-validate warns: $out"
grep -qx 'Categories=System;Monitor;' "$src/data/stallviz.desktop" || fail "desktop categories"

warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$src/data/stallviz.1" 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "man warnings: $warnings"

# A package build as a distribution makes it: a fresh folder, no tests, a fixed source date.
export SOURCE_DATE_EPOCH=1797897600  # 2026-12-22
build_package() {  # folder; prints the package's path
  local dir=$1
  { cmake -S "$src" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSTALLVIZ_TESTS=OFF &&
    cmake --build "$dir" -j 8 && (cd "$dir" && cpack -G DEB); } >"$dir.log" 2>&1 ||
    { cat "$dir.log"; return 1; }
  ls "$dir"/stallviz_*.deb
}

deb=$(build_package "$work/package-a") || fail "package build in $work/package-a"
again=$(build_package "$work/package-b") || fail "package build in $work/package-b"
if [ -n "$deb" ] && [ -n "$again" ]; then
  cmp -s "$deb" "$again" || fail "two package builds differ: $(cmp "$deb" "$again")"
fi

if [ -n "$deb" ]; then
  if command -v lintian >/dev/null; then
    # As root lintian warns about that on standard error; its findings go to standard output.
    findings=$(lintian --fail-on error,warning "$deb" 2>/dev/null)
    status=$?
    echo "lintian: ${findings:-no findings}"
    [ "$status" -eq 0 ] || fail "lintian rejects the package: $findings"
  else
    fail "lintian is not installed (Debian package lintian)"
  fi
  depends=$(dpkg-deb -f "$deb" Depends)
  needs=('libc6 (>= ' 'libstdc++6 (>= ' 'libx11-6')
  # Built with desktop notifications, their module needs sd-bus, and so does the package.
  if [ -f "$work/package-a/app/stallviz-notify.so" ]; then
    needs+=('libsystemd0 (>= ')
  fi
  for needed in "${needs[@]}"; do
    case "$depends" in *"$needed"*) ;; *) fail "Depends lacks '$needed': $depends" ;; esac
  done
fi

if [ -n "$deb" ] && [ "$(id -u)" -eq 0 ] && command -v dpkg >/dev/null &&
   ! dpkg -s stallviz >/dev/null 2>&1; then
  dpkg -i "$deb" >/dev/null || fail "dpkg -i"
  [ "$(/usr/bin/stallviz --version)" = "stallviz $version" ] || fail "packaged --version"
  if [ -f "$work/package-a/app/stallviz-notify.so" ]; then
    loads_notifications /usr/bin/stallviz || fail "the packaged program loads no notification module"
  fi
  man -w stallviz >/dev/null || fail "man -w stallviz"
  dpkg -r stallviz >/dev/null || fail "dpkg -r"
  [ ! -e /usr/bin/stallviz ] || fail "binary left after dpkg -r"
else
  echo "skipping the package round trip: needs root, a package and no installed stallviz"
fi

[ "$failures" -eq 0 ] && echo "packaging: all checks passed"
exit "$failures"
