#!/usr/bin/env bash
# Builds the libFuzzer targets and runs each for a bounded time from the
# committed seed corpus. New inputs go to a scratch folder, so the repository
# stays clean; an input that breaks a property is kept in build/fuzz/crashes/
# and fails the run: commit it to fuzz/regressions/TARGET/ once fixed, where
# the unit tests replay it.
#   scripts/fuzz.sh [SECONDS-PER-TARGET]     (default 60)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
scripts/install-deps.sh fuzz
cmake --preset fuzz >/dev/null
log=$(mktemp)
if ! cmake --build --preset fuzz -j2 --target fuzz_open fuzz_append >"$log" 2>&1; then
  cat "$log"
  exit 1
fi
rm -f "$log"

crashes="$PWD/build/fuzz/crashes"
mkdir -p "$crashes"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
for target in open append; do
  # The fuzzer works on copies: it may replace or drop inputs it has
  # reduced, and the committed seeds and regressions must stay as they are.
  mkdir -p "$work/$target" "$work/$target-seeds"
  cp fuzz/corpus/$target/* "$work/$target-seeds/"
  [[ -d fuzz/regressions/$target ]] && cp fuzz/regressions/$target/* "$work/$target-seeds/"
  seeds=("$work/$target-seeds")
  echo "== fuzz_$target for $seconds s"
  if ! build/fuzz/fuzz/fuzz_$target -max_total_time="$seconds" -print_final_stats=1 \
      -artifact_prefix="$crashes/$target-" "$work/$target" "${seeds[@]}" \
      >"$work/$target.log" 2>&1; then
    status=1
    grep -E "ERROR|property broken|SUMMARY|Test unit written" "$work/$target.log" || tail -40 "$work/$target.log"
  fi
  # The last progress line (executions, coverage, corpus) and the totals.
  grep -E "^#[0-9]+" "$work/$target.log" | tail -1
  grep -E "^stat::(number_of_executed_units|average_exec_per_sec|new_units_added)" "$work/$target.log"
done
exit $status
