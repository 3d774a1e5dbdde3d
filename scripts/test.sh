#!/usr/bin/env bash
# Builds everything and runs all tests, the real-window ones under Xvfb included.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh
bash tools/check_includes.sh     # the folders under src include each other one way
cmake --preset ci >/dev/null
cmake --build --preset ci -j "$(nproc)"
ctest --preset ci -j "$(nproc)"
