#!/usr/bin/env bash
# Formats the project's own C++ sources as .clang-format says: the program,
# the helper, the tests, the benchmarks and the fuzz targets. With --check it
# changes nothing, lists each difference and fails when there is one (the
# test command runs it so).
set -euo pipefail
cd "$(dirname "$0")/.."

mapfile -t files < <(find core net settings ui platform helper tests bench fuzz -type f \
  \( -name '*.h' -o -name '*.cpp' \) | sort)
if [ "${1:-}" = --check ]; then
  if ! clang-format --dry-run --Werror "${files[@]}"; then
    echo "Formatting differs from .clang-format; bash scripts/format.sh formats the sources." >&2
    exit 1
  fi
else
  clang-format -i "${files[@]}"
fi
