#!/usr/bin/env bash
# Installs what the tests need, builds, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh linux

echo "== unit and end-to-end tests (Linux)"
cmake --preset default >/dev/null
cmake --build --preset default -j"$(nproc)"
ctest --preset default -j"$(nproc)"

# The Windows programs, cross-built and tested under Wine (a few minutes).
# SPLICEWELL_SKIP_WINDOWS=1 leaves them out for a quick Linux-only run.
if [[ ${SPLICEWELL_SKIP_WINDOWS:-0} != 1 ]]; then
  scripts/test-windows.sh
fi
