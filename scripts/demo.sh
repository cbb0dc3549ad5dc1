#!/usr/bin/env bash
# Builds the command-line tool and looks inside the example files.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh linux
cmake --preset default >/dev/null
cmake --build --preset default -j"$(nproc)" --target splicewell >/dev/null
tool=build/default/splicewell

for file in examples/stage.chk examples/props.chk; do
  "$tool" check "$file"
  "$tool" list --children "$file"
  echo
done
