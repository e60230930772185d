#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Every source file states its licence in one of its first two lines (the second where a
# script's first is its interpreter), so a file copied out of the tree still says it.
# usage: licence_lines_test.sh SOURCE_DIR
set -u
root=$1
missing=0
while IFS= read -r -d '' file; do
  if ! head -n 2 "$file" | grep -qE '^(//|#) SPDX-License-Identifier: MIT$'; then
    echo "no SPDX line: ${file#"$root"/}"
    missing=$((missing + 1))
  fi
done < <(find "$root" \( -path "$root/build*" -o -path "$root/out" -o -path "$root/.git" \) -prune -o -type f \
  \( -name '*.cpp' -o -name '*.h' -o -name '*.h.in' -o -name '*.sh' -o -name '*.cmake' \
  -o -name CMakeLists.txt -o -path "$root/.ci/run" -o -path "$root/run.sh" \) -print0)
[ "$missing" -eq 0 ] && echo "every source file has its SPDX line"
exit $((missing > 0))
