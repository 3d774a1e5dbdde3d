#!/usr/bin/env bash
# Checks that the folders under src include each other one way only:
#
#   run -> menu -> editor -> kit -> store -> platform
#   shell -> platform
#   platform/sdl -> platform, included only by the executables' entry points
#   (run/main.cpp, shell/main.cpp)
#
# A folder may include itself and any folder below it on its line, never one
# above it or on another line. The graph is read from the `#include "..."`
# lines (includes are rooted at src); <...> includes are not looked at.
#
# Usage: tools/check_includes.sh [--graph] [SRC]
#   SRC      the source root to check (default: src beside this script's folder)
#   --graph  also print the folder graph: one "from -> to (count)" per edge
# Exits 0 when every include keeps the rule, 1 with one line per fault
# otherwise, 2 on bad usage.
set -euo pipefail

graph=0
if [ "${1:-}" = "--graph" ]; then
  graph=1
  shift
fi
[ $# -le 1 ] || { echo "usage: $0 [--graph] [SRC]" >&2; exit 2; }
root=${1:-"$(dirname "$0")/../src"}
[ -d "$root" ] || { echo "$0: no folder $root" >&2; exit 2; }

# The folders each folder may include, itself first.
declare -A allowed=(
  [run]="run menu editor kit store platform"
  [menu]="menu editor kit store platform"
  [editor]="editor kit store platform"
  [kit]="kit store platform"
  [store]="store platform"
  [platform]="platform"
  [platform/sdl]="platform/sdl platform"
  [shell]="shell platform"
)
# The only files outside platform/sdl that may include it.
entry_points=" run/main.cpp shell/main.cpp "

# The folder of a path relative to src: platform/sdl is a folder of its own.
folder_of() {
  local dir=${1%/*}
  [ "$dir" = "$1" ] && dir=.
  printf '%s' "$dir"
}

faults=0
declare -A edges=()
while IFS= read -r -d '' file; do
  rel=${file#"$root"/}
  from=$(folder_of "$rel")
  if [ -z "${allowed[$from]+set}" ]; then
    echo "$rel: folder '$from' has no place in the include rule"
    faults=$((faults + 1))
    continue
  fi
  while IFS=: read -r line target; do
    to=$(folder_of "$target")
    [ "$to" = "." ] && continue  # a file of the same folder, named without it
    edges["$from -> $to"]=$((${edges["$from -> $to"]:-0} + 1))
    ok=0
    for a in ${allowed[$from]}; do
      [ "$a" = "$to" ] && ok=1
    done
    if [ "$to" = "platform/sdl" ] && [[ $entry_points == *" $rel "* ]]; then
      ok=1
    fi
    if [ $ok -eq 0 ]; then
      echo "$rel:$line: '$from' includes \"$target\" from '$to', which it may not"
      faults=$((faults + 1))
    fi
  done < <(awk '/^[[:space:]]*#[[:space:]]*include[[:space:]]*"/ {
                 t = $0; sub(/^[^"]*"/, "", t); sub(/".*/, "", t); print FNR ":" t }' "$file")
done < <(find "$root" -type f \( -name '*.h' -o -name '*.cpp' \) -print0 | sort -z)

if [ $graph -eq 1 ]; then
  for e in "${!edges[@]}"; do echo "$e (${edges[$e]})"; done | sort
fi
if [ $faults -gt 0 ]; then
  echo "$faults include(s) break the folder rule" >&2
  exit 1
fi
