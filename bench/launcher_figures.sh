#!/usr/bin/env bash
# Whole-launcher figures with the installed binaries in a real window under
# Xvfb (1280x1024), each beside a bare SDL program under the same input in
# the same run:
#   1. start through `kvydos KVY.BAT` to the main screen's pixels on the
#      screen (read back from the X server) at the installed default scale,
#      beside a bare SDL window of the same size to its first pixels;
#   2. CPU of kvy20's main screen with the pointer still and moving over it at
#      100 and 1,000 events a second, beside a bare SDL window that waits in
#      SDL_WaitEvent;
#   3. release of a button after an 80 ms press to the first instruction of
#      the program it starts through KVY.BAT, beside a bare SDL window that
#      exits on the release followed by the same program;
#   4. the peak memory of kvy20.
#   bench/launcher_figures.sh [BUILD_DIR]     (default: build/release)
# KVY_FIGURE_RUNS sets the runs of 1 and 3 (default 10), KVY_IDLE_SECONDS the
# length of each CPU figure (default 10). With a PulseAudio server reachable
# (PULSE_SERVER), the launcher has a real audio device; otherwise it has none.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:-build/release}" && pwd)
if [ -z "${KVY_BENCH_ON_XVFB:-}" ]; then
  exec xvfb-run -a -s "-noreset -screen 0 1280x1024x24" \
    env KVY_BENCH_ON_XVFB=1 bash "bench/launcher_figures.sh" "$build"
fi
runs=${KVY_FIGURE_RUNS:-10}
pulse=
if [ -z "${PULSE_SERVER:-}" ] && command -v pulseaudio >/dev/null; then
  # A private sound server with a null sink: a real audio device for SDL
  # (clocked like a sound card), where the machine has no sound card.
  pulse_dir=$(mktemp -d)
  HOME=$pulse_dir XDG_RUNTIME_DIR=$pulse_dir pulseaudio -n --daemonize=no --exit-idle-time=-1 \
    --disallow-exit --use-pid-file=no --load="module-null-sink sink_name=kvynull" \
    --load="module-native-protocol-unix auth-anonymous=1 socket=$pulse_dir/native" \
    >/dev/null 2>&1 &
  pulse=$!
  for _ in $(seq 100); do [ -S "$pulse_dir/native" ] && break; sleep 0.05; done
  export PULSE_SERVER=unix:$pulse_dir/native
fi
seconds=${KVY_IDLE_SECONDS:-10}
drive=$build/bench_x11_driver
bare=$build/bench_bare_sdl_window
root=$(mktemp -d)
menu=
other=
trap '[ -n "$menu" ] && kill -- "-$menu" 2>/dev/null; [ -n "$other" ] && kill "$other" 2>/dev/null; [ -n "$pulse" ] && kill "$pulse" 2>/dev/null; rm -rf "$root"' EXIT
mkdir -p "$root/c/APPS"
cmake --install "$build" --prefix "$root/c/KVY" >/dev/null
cp "$build/bench_stamp" "$root/c/APPS/stamp"
export KVY_STAMP_FILE=$root/started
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
# The installed default is scale=auto: 2 on this display, a 1280x960 window.
scale=2
title='Klonvy v2.21'

window() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1 || true; }
wait_window() { for _ in $(seq 400); do [ -n "$(window "$1")" ] && return 0; sleep 0.05; done; return 1; }
# CPU time of a process and all its threads so far, in ns.
cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{s += $1} END {print s + 0}'; }
# Median, spread and count of the numbers on standard input.
spread() {
  sort -g | awk '{v[NR] = $1} END {
    if (NR == 0) { print "no samples"; exit }
    printf "median %.2f  min %.2f  p90 %.2f  max %.2f  (n=%d)\n", v[int((NR + 1) / 2)], v[1], v[int(0.9 * (NR - 1)) + 1], v[NR], NR }'
}
median() { sort -g | awk '{v[NR] = $1} END {print (NR ? v[int((NR + 1) / 2)] : 0)}'; }
ratio() { awk "BEGIN {printf \"%.2f\", ($2 > 0) ? $1 / $2 : 0}"; }

echo "== 1. start to pixels on the screen, $runs runs each, alternating"
# Three pixels of the main screen (heading, side, a button); the bare window
# is watched at the same three places (all blue), so that looking costs both
# the same round trips to the server.
probe_at=("$((100 * scale)),$((10 * scale))" "$((3 * scale)),$((100 * scale))"
  "$((200 * scale)),$((90 * scale))")
menu_probes=("${probe_at[0]}=AA0000" "${probe_at[1]}=0000AA" "${probe_at[2]}=FFFFFF")
bare_probes=("${probe_at[0]}=0000AA" "${probe_at[1]}=0000AA" "${probe_at[2]}=0000AA")
: > "$root/start_menu"; : > "$root/start_bare"
for _ in $(seq "$runs"); do
  "$drive" watch "$title" "${menu_probes[@]}" -- ./kvydos KVY.BAT < /dev/null >> "$root/start_menu"
  "$drive" watch bare "${bare_probes[@]}" -- "$bare" wait "$scale" >> "$root/start_bare"
  sleep 0.3
done
m=$(median < "$root/start_menu"); b=$(median < "$root/start_bare")
echo "kvydos KVY.BAT to the main screen:  $(spread < "$root/start_menu") ms"
echo "bare SDL window to its first pixels: $(spread < "$root/start_bare") ms"
echo "ratio of medians: $(ratio "$m" "$b")"

# The menu loop through KVY.BAT, in a session of its own; figures on it look
# only at its own kvy20 (other programs of that name may run on the machine).
start_menu() {
  setsid ./kvydos KVY.BAT < "$root/in" > "$root/out" 2>&1 &
  menu=$!
  wait_window "$title"
  sleep 2
}
stop_menu() {
  kill -- "-$menu" 2>/dev/null || true
  wait "$menu" 2>/dev/null || true
  menu=
  for _ in $(seq 100); do [ -z "$(window "$title")" ] && break; sleep 0.05; done
}
menu_pid() { pgrep -n -x -s "$menu" kvy20; }
mkfifo "$root/in"
exec 3<>"$root/in"
start_menu

# CPU share of one core used by process $1 over $seconds, with the pointer
# still (rate 0) or moving at rate $2 over window $3.
cpu_share() {
  local pid=$1 rate=$2 name=$3 mover= t0 t1 start end
  if [ "$rate" != 0 ]; then
    "$drive" move "$rate" "$((seconds + 1))" "$name" & mover=$!
    sleep 0.5
  fi
  t0=$(cpu_ns "$pid"); start=$(date +%s%N)
  sleep "$seconds"
  t1=$(cpu_ns "$pid"); end=$(date +%s%N)
  [ -n "$mover" ] && wait "$mover"
  awk "BEGIN {printf \"%.2f\", ($t1 - $t0) / ($end - $start) * 100}"
}
echo "== 2. CPU, $seconds s each (schedstat of every thread), % of one core"
if [ -n "${PULSE_SERVER:-}" ]; then echo "audio: PulseAudio at $PULSE_SERVER"; else echo "audio: no real device (no sound card and no sound server)"; fi
pid=$(menu_pid)
# Page Up, then Page Down (back on page 1): two press cycles with their
# clicks open the audio device; the still figure begins once it has closed
# again.
w=$(window "$title")
threads() { ls /proc/"$pid"/task | wc -l; }
xdotool mousemove --window "$w" $((568 * scale)) $((425 * scale)) click 1; sleep 0.3
xdotool mousemove --window "$w" $((70 * scale)) $((425 * scale)) click 1; sleep 0.3
echo "threads of kvy20 after the clicks: $(threads)"
sleep 4
echo "threads of kvy20 4 s later: $(threads)"
declare -A kvy
for rate in 0 100 1000; do kvy[$rate]=$(cpu_share "$pid" "$rate" "$title"); done
stop_menu
"$bare" wait "$scale" & other=$!
wait_window bare
sleep 1
declare -A base
for rate in 0 100 1000; do base[$rate]=$(cpu_share "$other" "$rate" bare); done
kill "$other"; wait "$other" 2>/dev/null || true; other=
printf "%-26s %8s %8s %8s\n" "" still 100/s 1000/s
printf "%-26s %8s %8s %8s\n" "kvy20 main screen" "${kvy[0]}" "${kvy[100]}" "${kvy[1000]}"
printf "%-26s %8s %8s %8s\n" "bare SDL in SDL_WaitEvent" "${base[0]}" "${base[100]}" "${base[1000]}"
printf "%-26s %8s %8s %8s\n" "ratio" "$(ratio "${kvy[0]}" "${base[0]}")" \
  "$(ratio "${kvy[100]}" "${base[100]}")" "$(ratio "${kvy[1000]}" "${base[1000]}")"

echo "== 3. release after an 80 ms press to the program's first instruction, $runs runs each"
: > "$root/release_menu"; : > "$root/release_bare"
start_menu
for _ in $(seq "$runs"); do
  rm -f "$root/started"
  wait_window "$title"; sleep 1
  released=$("$drive" click "$title" $((83 * scale)) $((137 * scale)) 80)
  for _ in $(seq 1000); do [ -s "$root/started" ] && break; sleep 0.005; done
  [ -s "$root/started" ] || { echo "the button's program never started"; exit 1; }
  echo "$(( ($(cat "$root/started") - released) / 1000 ))" | awk '{print $1 / 1000}' >> "$root/release_menu"
done
sleep 1
stop_menu
for _ in $(seq "$runs"); do
  rm -f "$root/started"
  sh -c "\"$bare\" release $scale && exec \"$root/c/APPS/stamp\"" & other=$!
  wait_window bare; sleep 1
  released=$("$drive" click bare 640 480 80)
  wait "$other"; other=
  [ -s "$root/started" ] || { echo "the program after the bare window never started"; exit 1; }
  echo "$(( ($(cat "$root/started") - released) / 1000 ))" | awk '{print $1 / 1000}' >> "$root/release_bare"
done
m=$(median < "$root/release_menu"); b=$(median < "$root/release_bare")
echo "kvy20 through KVY.BAT:             $(spread < "$root/release_menu") ms"
echo "bare SDL window, then the program: $(spread < "$root/release_bare") ms"
echo "ratio of medians: $(ratio "$m" "$b"); less the press cycle's 1 ms release click: $(ratio "$(awk "BEGIN {print $m - 1}")" "$b")"

echo "== 4. memory"
start_menu
w=$(window "$title")
pid=$(menu_pid)
# Open and close the About box, then the editor (cancelled).
for at in "140 106" "640 610" "640 106" "640 560" "800 274" "1050 860"; do
  xdotool mousemove --window "$w" $at click 1; sleep 0.4
done
echo "peak memory of kvy20: $(awk '/VmHWM/ {print $2, $3}' "/proc/$pid/status") (VmHWM)"
