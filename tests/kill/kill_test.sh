#!/usr/bin/env bash
# The kill test: a process saves pages and the page number through the real
# store in a loop (kvy_kill_driver save), writing a line to a pipe after each
# completed save; it is killed with SIGKILL at a random moment, and a restart
# (kvy_kill_driver check: the store's OpenStore, then every page) must find
# every button of the last completed save and start without an error. Then
# the next process goes on from there, until the number of kills is reached.
#
#   tests/kill/kill_test.sh [--kills N] [--driver PATH] [--dir FOLDER] [--quiet]
#
# Prints the figures (kills, where they landed, buttons lost, failed starts,
# page numbers lost) and fails unless nothing was lost and every start worked.
# Without --driver it builds the release preset's driver. --dir is the folder
# the store lives in (a fresh folder below it; default: the temporary folder).
set -euo pipefail
cd "$(dirname "$0")/../.."

kills=1000
driver=""
base="${TMPDIR:-/tmp}"
quiet=0
while [ $# -gt 0 ]; do
  case "$1" in
    --kills) kills=$2; shift ;;
    --driver) driver=$2; shift ;;
    --dir) base=$2; shift ;;
    --quiet) quiet=1 ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
  esac
  shift
done
if [ -z "$driver" ]; then
  cmake --preset release >/dev/null
  cmake --build --preset release -j "${KVY_JOBS:-6}" --target kvy_kill_driver >/dev/null
  driver=build/release/tests/kill/kvy_kill_driver
fi

work=$(mktemp -d "$base/kvykill.XXXXXX")
trap 'rm -rf "$work"' EXIT
drive="$work/drive"
marker="$work/marker"
pipe="$work/pipe"
mkdir "$drive"
mkfifo "$pipe"

# One run of the saving process: started, killed after `delay` seconds (or
# left to end by itself when it stops at once), its pipe read to the end.
# Sets `lines` (what it wrote) and `ended` (its exit status; 137 when killed).
run_once() {
  local delay=$1 next=$2 rd pid
  rm -f "$marker"
  "$driver" save "$drive" "$next" "$marker" >"$pipe" 2>>"$work/driver-errors" &
  pid=$!
  exec {rd}<"$pipe"
  sleep "$delay"
  kill -KILL "$pid" 2>/dev/null || true
  ended=0
  wait "$pid" 2>/dev/null || ended=$?
  lines=$(cat <&"$rd")
  exec {rd}<&-
}

early=0
last=0
mended=""  # "mended" while the page file a failed start made us delete has not been written again
: >"$work/results"
for ((k = 1; k <= kills; k++)); do
  if [ "$k" -eq 1 ]; then
    # The first process runs for a second: how long a round takes here, so
    # the other kills spread over the start and a few rounds of saving.
    run_once 1 1
    rounds=$(grep -cE '^[0-9]+$' <<<"$lines" || true)
    [ "$rounds" -gt 0 ] || { echo "the saving process completed no round in a second: $lines" >&2; exit 1; }
    round_us=$((1000000 / rounds))
    window_us=$((20000 + 4 * round_us))
    [ "$window_us" -lt 999999 ] || window_us=999999
  else
    delay_us=$(( (RANDOM * 32768 + RANDOM) % window_us ))
    run_once "$(printf '0.%06d' "$delay_us")" $((last + 1))
  fi
  if [ "$ended" -ne 137 ]; then
    early=$((early + 1))
    echo "kill $k: the saving process ended by itself with status $ended: $(grep -vE '^[0-9]+$' <<<"$lines" | head -1)" >&2
  fi
  n=$(grep -E '^[0-9]+$' <<<"$lines" | tail -1 || true)
  [ -n "$n" ] && { last=$n; mended=""; }
  result=$("$driver" check "$drive" "$last" "$marker" $mended)
  grep -q ' start=failed' <<<"$result" && mended=mended
  echo "$result" >>"$work/results"
  if [ "$quiet" -eq 0 ] && ! grep -q 'start=ok lost=0 page=ok' <<<"$result"; then
    echo "kill $k (after round $last): $result" >&2
  fi
done

lost=$(sed -n 's/.* lost=\([0-9]*\).*/\1/p' "$work/results" | awk '{s += $1} END {print s + 0}')
failed=$(grep -c ' start=failed' "$work/results" || true)
pages=$(grep -c ' page=lost' "$work/results" || true)
echo "kills: $kills (a round took about $((round_us / 1000)).$(( (round_us % 1000) / 100 )) ms; the first kill after 1 s, the others spread over $((window_us / 1000)) ms after each start; $last rounds completed)"
echo "where they landed:"
sed 's/^landed=\([^ ]*\) .*/\1/' "$work/results" | tr '_' ' ' | sort | uniq -c | sort -rn | sed 's/^/  /'
echo "buttons lost: $lost"
echo "failed starts: $failed"
{ grep ' start=failed' "$work/results" || true; } |
  sed 's/^landed=\([^ ]*\) start=failed:\([^ ]*\) .*/\2 (killed in \1)/' | tr '_' ' ' | sort | uniq -c | sed 's/^/  /'
echo "page numbers lost: $pages"
echo "saving processes that ended by themselves: $early"
[ "$lost" -eq 0 ] && [ "$failed" -eq 0 ] && [ "$pages" -eq 0 ] && [ "$early" -eq 0 ]
