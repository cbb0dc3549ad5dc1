#!/usr/bin/env bash
# Measures the source coverage that fuzzing reaches: builds the fuzz targets
# with clang's source-based coverage as well, runs each for a bounded time
# from the seed corpus, and prints llvm-cov's report for src/.
#   scripts/fuzz-coverage.sh [SECONDS-PER-TARGET]     (default 60)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
scripts/install-deps.sh fuzz
flags="-fprofile-instr-generate -fcoverage-mapping"
cmake --preset fuzz -B build/fuzz-coverage -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="$flags" >/dev/null
cmake --build build/fuzz-coverage -j2 --target fuzz_open fuzz_append >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for target in open append; do
  # The fuzzer works on copies: it may replace or drop corpus files it has
  # reduced, and the committed seeds must stay as they are.
  mkdir -p "$work/$target" "$work/$target-seeds"
  cp fuzz/corpus/$target/* "$work/$target-seeds/"
  LLVM_PROFILE_FILE="$work/$target-%p.profraw" \
    build/fuzz-coverage/fuzz/fuzz_$target -max_total_time="$seconds" -print_final_stats=1 \
    "$work/$target" "$work/$target-seeds" 2>&1 | grep -E "^stat::number_of_executed_units|DONE"
done
llvm-profdata merge -sparse "$work"/*.profraw -o "$work/merged.profdata"
llvm-cov report build/fuzz-coverage/fuzz/fuzz_open -object build/fuzz-coverage/fuzz/fuzz_append \
  -instr-profile="$work/merged.profdata" "$PWD/src"
