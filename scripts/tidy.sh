#!/usr/bin/env bash
# Runs clang-tidy with the project's .clang-tidy over the program's own
# sources (core, net, settings, platform, helper, ui) as the build in the
# given folder compiles them (its compile_commands.json), a process per
# core. Fails on any finding.
#
# A source that passed is not checked again while it, every header of the
# project, the configuration, the compile commands and clang-tidy stay the
# same (stamps in <build>/tidy-passed/).
#
#   scripts/tidy.sh [BUILD_FOLDER]   default build/test
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=$(cd "${1:-build/test}" && pwd)
if [ ! -f "$build/compile_commands.json" ]; then
  echo "tidy: no compile_commands.json in $build; configure the build first." >&2
  exit 1
fi

stamps=$build/tidy-passed
mkdir -p "$stamps"
# The compile commands without the build's precompiled headers (TARVOLIN_PCH),
# which are the compiler's own format: clang parses every header itself, so a
# source that leaves out a header it needs fails here too.
mkdir -p "$build/tidy-commands"
sed -e 's/ -Winvalid-pch//g' -e 's/ -include [^ ]*cmake_pch\.hxx//g' "$build/compile_commands.json" \
  >"$build/tidy-commands/compile_commands.json"
# What every source's check depends on besides the source itself.
common=$( {
  clang-tidy --version
  cat .clang-tidy "$build/tidy-commands/compile_commands.json"
  find core net settings platform helper ui tests -name '*.h' -type f | sort | xargs cat
} | sha256sum | cut -d' ' -f1)

todo=()
while IFS= read -r source; do
  key=$(cat <(echo "$common") "$source" | sha256sum | cut -d' ' -f1)
  stamp=$stamps/$(echo "$source" | tr '/' '_')
  if [ "$(cat "$stamp" 2>/dev/null)" != "$key" ]; then
    rm -f "$stamp"
    todo+=("$source")
  fi
done < <(find core net settings platform helper ui -name '*.cpp' -type f | sort)

echo "tidy: checking ${#todo[@]} sources (the others passed unchanged)"
((${#todo[@]})) || exit 0

# check SOURCE: clang-tidy's findings, and the stamp once it passes.
check() {
  local source=$1 out
  if out=$(clang-tidy -p "$build/tidy-commands" --quiet "$root/$source" 2>&1); then
    cat <(echo "$common") "$source" | sha256sum | cut -d' ' -f1 >"$stamps/$(echo "$source" | tr '/' '_')"
  else
    printf '%s\n' "$out" | grep -v ' warnings\? generated\.$' >&2
    return 1
  fi
}
export -f check
export build root stamps common
if ! printf '%s\0' "${todo[@]}" | xargs -0 -n 1 -P "$(nproc)" bash -c 'check "$1"' _; then
  echo "tidy: clang-tidy found problems (see above)." >&2
  exit 1
fi
