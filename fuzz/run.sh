#!/usr/bin/env bash
# Builds the fuzz targets (preset `fuzz`) and runs them all at once, each for
# a given time, then prints one line per target and fails when any target
# crashed or broke a property.
#
#   fuzz/run.sh            the short run: 30 s per target, stops a target at its first failure
#   fuzz/run.sh --long     10 minutes or 1,000,000 inputs per target, going on after failures
#   fuzz/run.sh --seconds N [--long] [--work DIR] [TARGET...]
#   fuzz/run.sh --summary [--work DIR]   the figures of the last run again
#
# Work folders under build/fuzz/ (or DIR): bin (the targets this run uses),
# corpus/<target> (what the run found, beside the committed seeds in
# fuzz/corpus/<target>), artifacts/<target> (the inputs that failed) and
# logs/<target>.log.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

seconds=30
long=0
work="$root/build/fuzz"
summary=0
targets=()
while [ $# -gt 0 ]; do
  case "$1" in
    --long) long=1; seconds=600 ;;
    --seconds) seconds=$2; shift ;;
    --work) work=$(realpath -m "$2"); shift ;;
    --summary) summary=1 ;;
    *) targets+=("$1") ;;
  esac
  shift
done

if [ ${#targets[@]} -eq 0 ]; then
  for f in "$root"/fuzz/fuzz_*.cpp; do targets+=("$(basename "$f" .cpp)"); done
fi
bin="$work/bin"
# The targets' sandboxes live in a folder of this run, so those of inputs
# that stopped a target (which cannot clean up after an abort) go with it.
scratch=$(mktemp -d "${TMPDIR:-/tmp}/kvyfuzz-run.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
status=0
if [ "$summary" -eq 0 ]; then
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "${KVY_JOBS:-6}" >/dev/null

# A copy, so a rebuild during a long run does not change what it runs.
mkdir -p "$work/logs" "$bin"
for t in "${targets[@]}"; do cp "$root/build/fuzz/fuzz/$t" "$bin/$t.new" && mv "$bin/$t.new" "$bin/$t"; done
pids=()
for t in "${targets[@]}"; do
  mkdir -p "$work/corpus/$t" "$work/artifacts/$t"
  find "$work/artifacts/$t" -type f -delete
  options=(-max_total_time="$seconds" -print_final_stats=1 -timeout=10 -rss_limit_mb=2048
           -artifact_prefix="$work/artifacts/$t/")
  [ -f "$root/fuzz/$t.dict" ] && options+=(-dict="$root/fuzz/$t.dict")
  if [ "$long" -eq 1 ]; then
    # Child processes, so the run goes on after a failure and collects them all.
    options+=(-fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 -runs=1000000)
  fi
  TMPDIR="$scratch" "$bin/$t" "${options[@]}" "$work/corpus/$t" "$root/fuzz/corpus/$t" >"$work/logs/$t.log" 2>&1 &
  pids+=($!)
done
for p in "${pids[@]}"; do wait "$p" || status=1; done
fi

# One line per target: runs and speed from its log, failures by replaying
# each input the run kept (a property violation names itself), then each
# kind of failure with how often it came and one input that shows it.
failed=0
printf '%-18s %9s %7s %6s %7s %8s %10s %9s\n' target runs exec/s cov corpus crashes violations timeouts
for t in "${targets[@]}"; do
  log="$work/logs/$t.log"
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  [ -z "$runs" ] && runs=$(grep -Eo '^#[0-9]+' "$log" | tail -1 | tr -d '#' || true)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  if [ -z "$rate" ]; then
    elapsed=$(grep -Eo 'time: [0-9]+s' "$log" | tail -1 | grep -Eo '[0-9]+' || true)
    [ -n "$elapsed" ] && [ "$elapsed" -gt 0 ] && rate=$(( ${runs:-0} / elapsed ))
  fi
  cov=$(grep -Eo 'cov: [0-9]+' "$log" | tail -1 | grep -Eo '[0-9]+' || true)
  corpus=$(find "$work/corpus/$t" -type f | wc -l)
  crashes=0 violations=0 timeouts=0 replayed=0 unsorted=0
  declare -A kinds=() examples=()
  for a in "$work/artifacts/$t"/*; do
    [ -f "$a" ] || continue
    # A long run can keep thousands; the first few hundred tell the kinds.
    replayed=$((replayed + 1))
    [ "$replayed" -le 300 ] || { unsorted=$((unsorted + 1)); continue; }
    case "$(basename "$a")" in
      timeout-*|slow-unit-*) timeouts=$((timeouts + 1)); kind="timeout" ;;
      *)
        replay=$(TMPDIR="$scratch" timeout 60 "$bin/$t" "$a" 2>&1 || true)
        if grep -q 'PROPERTY VIOLATION' <<<"$replay"; then
          violations=$((violations + 1))
          # The property's name, without the input's details.
          kind=$(grep -m1 -o 'PROPERTY VIOLATION: .*' <<<"$replay" | cut -d: -f1-2)
        else
          crashes=$((crashes + 1))
          kind=$(grep -m1 -oE '(ERROR|SUMMARY): [A-Za-z]+(Sanitizer|Fuzzer)?: [^ ]+( [^ ]+)?' <<<"$replay" || echo "crash")
        fi ;;
    esac
    kinds[$kind]=$(( ${kinds[$kind]:-0} + 1 ))
    [ -n "${examples[$kind]:-}" ] || examples[$kind]=${a#"$root"/}
  done
  printf '%-18s %9s %7s %6s %7s %8s %10s %9s\n' "$t" "${runs:-0}" "${rate:-0}" "${cov:-0}" "$corpus" \
    "$crashes" "$violations" "$timeouts"
  for kind in "${!kinds[@]}"; do
    echo "  ${kinds[$kind]} x $kind, for example ${examples[$kind]}"
  done
  [ "$unsorted" -eq 0 ] || echo "  and $unsorted more failing inputs, not replayed"
  [ $((crashes + violations + timeouts + unsorted)) -eq 0 ] || failed=1
  unset kinds examples
done
[ "$failed" -eq 0 ] && [ "$status" -eq 0 ] || exit 1
