#!/usr/bin/env bash
# Builds everything and runs all tests, the real-window ones under Xvfb included,
# then the checks of the code's conventions: the one-way folders, the layout
# (.clang-format) and the tidy checks (.clang-tidy).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh
bash tools/check_includes.sh     # the folders under src include each other one way
dirs=()
for d in src tests bench tools fuzz; do [ -d "$d" ] && dirs+=("$d"); done
find "${dirs[@]}" \( -name '*.h' -o -name '*.cpp' \) -print0 |
  xargs -0 -r clang-format --dry-run --Werror
cmake --preset ci >/dev/null
cmake --build --preset ci -j "$(nproc)"
ctest --preset ci -j "$(nproc)"
# The project's own sources through the compile database; GCC-only warning
# options in it are not clang's business.
if ! run-clang-tidy-16 -clang-tidy-binary clang-tidy-16 -p build/ci -quiet -j "$(nproc)" \
       -extra-arg=-Wno-unknown-warning-option "$PWD/(src|tools)/" >build/ci/clang-tidy.log 2>&1; then
  grep -E '(error|warning):' build/ci/clang-tidy.log || tail -20 build/ci/clang-tidy.log
  exit 1
fi
