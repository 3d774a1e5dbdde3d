#!/usr/bin/env bash
# Builds everything and runs all tests, the real-window ones under Xvfb included.
# Then the same suite under the address and undefined-behaviour sanitizers,
# and a short run of every fuzz target (fuzz/README.md).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh
cmake --preset ci >/dev/null
cmake --build --preset ci -j "$(nproc)"
ctest --preset ci -j "$(nproc)"

started=$SECONDS
cmake --preset sanitize >/dev/null
cmake --build --preset sanitize -j "$(nproc)"
ctest --preset sanitize -j "$(nproc)"
echo "sanitizer suite: $((SECONDS - started)) s"

started=$SECONDS
KVY_JOBS=$(nproc) bash fuzz/run.sh
echo "fuzz targets: $((SECONDS - started)) s"
