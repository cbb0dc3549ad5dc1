#!/usr/bin/env bash
# Builds the command-line tool and appends the example props file to the
# example stage file, in a scratch folder so that the repository stays clean.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh linux
cmake --preset default >/dev/null
cmake --build --preset default -j"$(nproc)" --target splicewell >/dev/null
tool="$PWD/build/default/splicewell"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp examples/stage.chk examples/props.chk "$scratch/"
cd "$scratch"

echo "== File 1, before:"
"$tool" list --children stage.chk
echo "== File 2:"
"$tool" list --children props.chk
echo "== splicewell append stage.chk props.chk"
"$tool" append stage.chk props.chk
echo "== File 1, after:"
"$tool" check stage.chk
"$tool" list --children stage.chk
