#!/usr/bin/env bash
# Runs the SDL device benchmarks on a private X server (xvfb-run): the idle
# cost beside a bare SDL program, click to screen, and process start to first
# frame beside a bare SDL program. What a user sees of the whole launcher
# (pixels on the screen, a moving pointer, a launch) is measured by
# bench/launcher_figures.sh.
#   bench/run_sdl_benches.sh [BUILD_DIR]      (default: build/release)
# KVY_IDLE_SECONDS sets the length of each idle run (default 10).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
if [ -z "${KVY_BENCH_ON_XVFB:-}" ]; then
  exec xvfb-run -a -s "-noreset -screen 0 1280x1024x24" \
    env KVY_BENCH_ON_XVFB=1 bash "bench/run_sdl_benches.sh" "$build"
fi
seconds=${KVY_IDLE_SECONDS:-10}
"$build/bench_idle_bench" "$seconds"
"$build/bench_idle_bench" "$seconds" pass
"$build/bench_bare_sdl_idle" "$seconds"
"$build/bench_click_bench" 30
"$build/bench_first_frame_bench" 20
"$build/bench_menu_start_bench" 20
