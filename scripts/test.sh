#!/usr/bin/env bash
# Builds everything and checks it: the code's conventions (the one-way
# folders, the layout of .clang-format, the tidy rules of .clang-tidy), the
# whole suite under the address and undefined-behaviour sanitizers, a short
# run of every fuzz target (fuzz/README.md), and last the whole suite, the
# real-window tests under Xvfb included, in the ci build.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh
bash tools/check_includes.sh     # the folders under src include each other one way
dirs=()
for d in src tests bench tools fuzz; do [ -d "$d" ] && dirs+=("$d"); done
find "${dirs[@]}" \( -name '*.h' -o -name '*.cpp' \) -print0 |
  xargs -0 -r clang-format-16 --dry-run --Werror

cmake --preset ci >/dev/null
cmake --build --preset ci -j "$(nproc)"
# The project's own sources through the compile database; GCC-only warning
# options in it are not clang's business.
if ! run-clang-tidy-16 -clang-tidy-binary clang-tidy-16 -p build/ci -quiet -j "$(nproc)" \
       -extra-arg=-Wno-unknown-warning-option "$PWD/(src|tools)/" >build/ci/clang-tidy.log 2>&1; then
  grep -E '(error|warning):' build/ci/clang-tidy.log || tail -20 build/ci/clang-tidy.log
  exit 1
fi

started=$SECONDS
cmake --preset sanitize >/dev/null
cmake --build --preset sanitize -j "$(nproc)"
ctest --preset sanitize -j "$(nproc)"
echo "sanitizer suite: $((SECONDS - started)) s"

started=$SECONDS
KVY_JOBS=$(nproc) bash fuzz/run.sh
echo "fuzz targets: $((SECONDS - started)) s"

ctest --preset ci -j "$(nproc)"
