#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installing stallviz, without changing the machine that runs the test: the files an install
# puts in place, with the desktop entry and the AppStream metainfo validated; the Debian package
# built from the source in a fresh folder and again from the tests' build tree, the same bytes
# both times, its contents and control fields read with dpkg-deb and accepted by lintian without
# a single tag; and the package installed, used and removed again in a throw-away root.
#   packaging_test.sh SOURCE_DIR BUILD_DIR VERSION
set -u
src=$1
build=$2
version=$3
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The files every install holds, below its prefix.
installed_files=(bin/stallviz share/man/man1/stallviz.1 share/applications/stallviz.desktop
                 share/icons/hicolor/scalable/apps/stallviz.svg share/doc/stallviz/copyright)

work=$(mktemp -d /tmp/stallviz-packaging-XXXXXX)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null || fail "cmake --install"
for f in "${installed_files[@]}"; do
  [ -f "$prefix/$f" ] || fail "missing $f after install"
done
[ "$("$prefix/bin/stallviz" --version)" = "stallviz $version" ] || fail "installed binary --version"
# With the notification module, the installed program finds it: it gets as far as the display.
loads_notifications() {  # program
  STALLVIZ_NOTIFY="cpu some avg10 > 1 for 1" DISPLAY= "$1" >/dev/null 2>&1
  [ $? -eq 1 ]
}
# The notification module, where this build has one: below the library folder.
module_files=()
if [ -f "$build/app/stallviz-notify.so" ]; then
  mapfile -t module_files < <(cd "$prefix" && find . -name stallviz-notify.so | sed 's|^\./||')
  [ ${#module_files[@]} -eq 1 ] || fail "not one notification module installed: ${module_files[*]}"
  module_files+=(share/lintian/overrides/stallviz)
  loads_notifications "$prefix/bin/stallviz" ||
    fail "the installed program loads no notification module"
fi

out=$(desktop-file-validate "$prefix/share/applications/stallviz.desktop" 2>&1) ||
  fail "desktop-file-validate: $out"
[ -z "$out" ] || fail "desktop-file-validate warns: $out"
grep -qx 'Categories=System;Monitor;' "$src/data/stallviz.desktop" || fail "desktop categories"

metainfo=("$prefix"/share/metainfo/*.metainfo.xml)
if [ ${#metainfo[@]} -ne 1 ] || [ ! -f "${metainfo[0]}" ]; then
  fail "not one metainfo file in share/metainfo: ${metainfo[*]}"
else
  # --strict: not even a hint beyond the pedantic ones.
  out=$(appstreamcli validate --no-net --strict "${metainfo[0]}" 2>&1) ||
    fail "appstreamcli validate: $out"
  grep -q '<launchable type="desktop-id">stallviz.desktop</launchable>' "${metainfo[0]}" ||
    fail "the metainfo names no launchable desktop entry stallviz.desktop"
fi

# A package build as a distribution makes it: a fresh folder, no tests, a fixed source date.
export SOURCE_DATE_EPOCH=1797897600  # 2026-12-22
build_package() {  # folder; prints the package's path
  local dir=$1
  { cmake -S "$src" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSTALLVIZ_TESTS=OFF &&
    cmake --build "$dir" -j "$(nproc)" && (cd "$dir" && cpack -G DEB); } >"$dir.log" 2>&1 ||
    { cat "$dir.log"; return 1; }
  ls "$dir"/stallviz_*.deb
}

# The package again from the tests' own build tree, in another folder and built with the tests,
# packed without compiling anything anew, where that tree was configured as the package build
# for everything the package holds; else from a second fresh folder.
package_settings=(CMAKE_BUILD_TYPE CMAKE_CXX_COMPILER CMAKE_CXX_FLAGS CMAKE_CXX_FLAGS_RELWITHDEBINFO
                  CMAKE_EXE_LINKER_FLAGS STALLVIZ_LTO STALLVIZ_HARDENING STALLVIZ_STATIC_RUNTIME
                  STALLVIZ_NOTIFY STALLVIZ_CURL STALLVIZ_JSON STALLVIZ_SANITIZE STALLVIZ_TSAN)
cache_entries() {  # build-dir
  local name
  for name in "${package_settings[@]}"; do grep "^$name:" "$1/CMakeCache.txt"; done
}
pack_again() {  # folder; prints the package's path
  local dir=$1
  if [ "$(cache_entries "$build")" != "$(cache_entries "$work/package-a")" ]; then
    build_package "$dir"
    return
  fi
  mkdir -p "$dir"
  cpack -G DEB --config "$build/CPackConfig.cmake" -B "$dir" >"$dir.log" 2>&1 ||
    { cat "$dir.log"; return 1; }
  ls "$dir"/stallviz_*.deb
}

deb=$(build_package "$work/package-a") || fail "package build in $work/package-a"
again=$(pack_again "$work/package-b") || fail "package build in $work/package-b"
if [ -n "$deb" ] && [ -n "$again" ]; then
  cmp -s "$deb" "$again" || fail "two package builds differ: $(cmp "$deb" "$again")"
fi
[ -n "$deb" ] || { echo "no package to inspect"; exit "$failures"; }

# ---- the package as dpkg-deb reads it
packaged_files() {  # what the package should hold: the install's files, and its changelog
  local f
  for f in "${installed_files[@]}" "share/metainfo/${metainfo[0]##*/}" "${module_files[@]}"; do
    case $f in share/man/*) f=$f.gz ;; esac
    echo "usr/$f"
  done
  echo usr/share/doc/stallviz/changelog.gz
}
contents=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^\.\//, "", $6); print $6 }' | sort)
difference=$(diff <(packaged_files | sort) <(echo "$contents")) ||
  fail "the package holds other files than expected: $difference"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = stallviz ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] ||
  fail "Architecture: $(field Architecture)"
[ "$(field Section)" = utils ] || fail "Section: $(field Section)"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
depends=$(field Depends)
needs=('libc6 (>= ' 'libstdc++6 (>= ' 'libx11-6')
# Built with desktop notifications, their module needs sd-bus, and so does the package.
[ ${#module_files[@]} -eq 0 ] || needs+=('libsystemd0 (>= ')
for needed in "${needs[@]}"; do
  case "$depends" in *"$needed"*) ;; *) fail "Depends lacks '$needed': $depends" ;; esac
done

if command -v lintian >/dev/null; then
  # Every tag counts, down to the pedantic and the informational ones. As root lintian warns
  # about that on standard error; its findings go to standard output.
  findings=$(lintian --pedantic --display-info "$deb" 2>/dev/null)
  echo "lintian: ${findings:-no tags}"
  [ -z "$findings" ] || fail "lintian tags the package: $findings"
else
  fail "lintian is not installed (Debian package lintian)"
fi

# ---- installed, used and removed in a root of its own: its own dpkg database and log
root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/log"
touch "$root/var/lib/dpkg/status"
in_root=(dpkg --root="$root" --log="$root/var/log/dpkg.log")
# The root lacks the libraries the package depends on; the host's serve to run the program.
[ "$(id -u)" -eq 0 ] || in_root+=(--force-not-root)
"${in_root[@]}" --force-depends -i "$deb" >/dev/null 2>"$work/dpkg.err" ||
  fail "dpkg -i into $root: $(cat "$work/dpkg.err")"
[ "$("$root/usr/bin/stallviz" --version)" = "stallviz $version" ] || fail "packaged --version"
if [ ${#module_files[@]} -gt 0 ]; then
  loads_notifications "$root/usr/bin/stallviz" ||
    fail "the packaged program loads no notification module"
fi
MANPATH=$root/usr/share/man man -w stallviz >/dev/null || fail "man -w stallviz in the package"
"${in_root[@]}" -r stallviz >/dev/null 2>"$work/dpkg.err" ||
  fail "dpkg -r in $root: $(cat "$work/dpkg.err")"
left=$(find "$root/usr" ! -type d 2>/dev/null)
[ -z "$left" ] || fail "files left after dpkg -r: $left"

[ "$failures" -eq 0 ] && echo "packaging: all checks passed"
exit "$failures"
