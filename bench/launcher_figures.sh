#!/usr/bin/env bash
# Whole-launcher figures with the installed binaries in a real window under
# Xvfb: click on a program's button to the program's first instruction, idle
# CPU of the main screen over 10 s, and the peak memory of kvy20.
#   bench/launcher_figures.sh [BUILD_DIR]     (default: build/release)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:-build/release}" && pwd)
if [ -z "${KVY_BENCH_ON_XVFB:-}" ]; then
  exec xvfb-run -a -s "-noreset -screen 0 1280x1024x24" \
    env KVY_BENCH_ON_XVFB=1 bash "bench/launcher_figures.sh" "$build"
fi
root=$(mktemp -d)
menu=
trap '[ -n "$menu" ] && kill -- "-$menu" 2>/dev/null; rm -rf "$root"' EXIT
mkdir -p "$root/c/APPS"
cmake --install "$build" --prefix "$root/c/KVY" >/dev/null
printf 'KVY-VGA-DRIVER 1\nmode=window\nscale=1\n' > "$root/c/KVY/EGAVGA.BGI"
cat > "$root/c/APPS/stamp" <<SCRIPT
#!/bin/sh
date +%s%N > "$root/started"
SCRIPT
chmod +x "$root/c/APPS/stamp"
# Page 1, button 1: C:\APPS\STAMP.
python3 - "$root/c/KVY/kvy20.dat" <<'PY'
import sys
def f(t, c): return bytes([len(t)]) + t.encode() + bytes(c - len(t))
entry = f("Stamp", 40) + f("C:\\APPS", 67) + f("STAMP", 12) + f("", 127)
open(sys.argv[1], "wb").write(entry + bytes(157500 - 250))
PY
export KVY_DRIVES="C=$root/c"
cd "$root/c/KVY"
echo y | ./kvy20 >/dev/null || true
mkfifo "$root/in"
setsid ./kvydos KVY.BAT < "$root/in" > "$root/out" 2>&1 &
menu=$!
exec 3>"$root/in"
window() { xdotool search --onlyvisible --name '^Klonvy v2.21$' 2>/dev/null | head -1 || true; }
for _ in $(seq 200); do w=$(window); [ -n "$w" ] && break; sleep 0.05; done
sleep 2
pid=$(pgrep -n -x kvy20)
ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
t0=$(ticks); sleep 10; t1=$(ticks)
hz=$(getconf CLK_TCK)
echo "idle main screen, 10 s: $(( t1 - t0 )) ticks of 1/$hz s = $(awk "BEGIN{print ($t1-$t0)/$hz/10*100}") % of one core"
# Open and close the About box, then the editor (cancelled), for the peak memory.
xdotool mousemove --window "$w" 70 53 click 1; sleep 0.3
xdotool mousemove --window "$w" 320 305 click 1; sleep 0.3
xdotool mousemove --window "$w" 320 53 click 1; sleep 0.3
xdotool mousemove --window "$w" 320 280 click 1; sleep 0.3
xdotool mousemove --window "$w" 400 137 click 1; sleep 0.5
xdotool mousemove --window "$w" 525 430 click 1; sleep 0.5
echo "peak memory of kvy20: $(awk '/VmHWM/ {print $2, $3}' "/proc/$pid/status") (VmHWM)"
for i in 1 2 3 4 5; do
  rm -f "$root/started"
  for _ in $(seq 200); do w=$(window); [ -n "$w" ] && break; sleep 0.05; done
  sleep 1
  before=$(date +%s%N)
  xdotool mousemove --window "$w" 83 137 click 1
  for _ in $(seq 500); do [ -s "$root/started" ] && break; sleep 0.005; done
  echo "click to the program's first instruction, run $i: $(( ($(cat "$root/started") - before) / 1000000 )) ms (xdotool's own start included)"
  sleep 1
done
