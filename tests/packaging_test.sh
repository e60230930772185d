#!/usr/bin/env bash
# Installing stallviz: the files an install puts in place, the desktop entry and the manual
# page validated, and (as root, with dpkg) the Debian package installed, used and removed.
#   packaging_test.sh SOURCE_DIR BUILD_DIR VERSION
set -u
src=$1
build=$2
version=$3
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

prefix=$(mktemp -d /tmp/stallviz-install-XXXXXX)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null || fail "cmake --install"
for f in bin/stallviz share/man/man1/stallviz.1 share/applications/stallviz.desktop \
         share/icons/hicolor/scalable/apps/stallviz.svg; do
  [ -f "$prefix/$f" ] || fail "missing $f after install"
done
[ "$("$prefix/bin/stallviz" --version)" = "stallviz $version" ] || fail "installed binary --version"

out=$(desktop-file-validate "$prefix/share/applications/stallviz.desktop" 2>&1) ||
  fail "desktop-file-validate: $out"
[ -z "$out" ] || fail "desktop-file-validate warns: $out"
grep -qx 'Categories=System;Monitor;' "$src/data/stallviz.desktop" || fail "desktop categories"

warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$src/data/stallviz.1" 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "man warnings: $warnings"

if [ "$(id -u)" -eq 0 ] && command -v dpkg >/dev/null && ! dpkg -s stallviz >/dev/null 2>&1; then
  (cd "$build" && cpack -G DEB >/dev/null) || fail "cpack -G DEB"
  deb=$(ls -t "$build"/stallviz_*.deb 2>/dev/null | head -n 1)
  if [ -n "$deb" ]; then
    dpkg-deb -f "$deb" Depends | grep -q 'libx11-6' || fail "package does not depend on libx11-6"
    dpkg -i "$deb" >/dev/null || fail "dpkg -i"
    [ "$(/usr/bin/stallviz --version)" = "stallviz $version" ] || fail "packaged --version"
    man -w stallviz >/dev/null || fail "man -w stallviz"
    dpkg -r stallviz >/dev/null || fail "dpkg -r"
    [ ! -e /usr/bin/stallviz ] || fail "binary left after dpkg -r"
  else
    fail "no .deb produced"
  fi
else
  echo "skipping the package round trip: needs root, dpkg and no installed stallviz"
fi

[ "$failures" -eq 0 ] && echo "packaging: all checks passed"
exit "$failures"
