#!/usr/bin/env bash
# Installs what the tests need, builds, and runs every test: each fuzz target
# for a bounded time (SPLICEWELL_FUZZ_SECONDS, default 60), the unit suite
# under AddressSanitizer and UndefinedBehaviorSanitizer, the unit and
# end-to-end tests of the release build, then the Windows programs under Wine
# (SPLICEWELL_SKIP_WINDOWS=1 leaves those out for a quick Linux-only run).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh linux fuzz

# Builds a preset quietly, showing the output only when the build fails.
build() {
  local log
  log=$(mktemp)
  if ! cmake --build --preset "$1" -j"$(nproc)" >"$log" 2>&1; then
    cat "$log"
    rm -f "$log"
    return 1
  fi
  rm -f "$log"
}

stage() {  # stage TITLE: says how long the previous stage took, then the title
  [[ -n ${stageName:-} ]] && echo "-- $stageName took $((SECONDS - stageStart)) s"
  stageName=$1
  stageStart=$SECONDS
  echo "== $1"
}

stage "fuzzing"
scripts/fuzz.sh "${SPLICEWELL_FUZZ_SECONDS:-60}"

stage "unit tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake --preset asan >/dev/null
build asan
ctest --preset asan -j"$(nproc)"

stage "unit and end-to-end tests (Linux)"
cmake --preset default >/dev/null
build default
ctest --preset default -j"$(nproc)"

if [[ ${SPLICEWELL_SKIP_WINDOWS:-0} != 1 ]]; then
  stage "Windows programs under Wine"
  scripts/test-windows.sh
fi
stage "done"
