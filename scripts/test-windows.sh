#!/usr/bin/env bash
# Cross-builds the Windows programs (splicewell.exe, the dialog, and
# splicewell-cli.exe) with MinGW-w64 and tests them under Wine in a virtual X
# server: the executables' imports and resources, the unit tests, the dialog
# driven end to end through its windows, and the command-line tool on real
# files compared with the Linux build. scripts/test.sh runs it after the
# Linux tests.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
started=$SECONDS

scripts/install-deps.sh linux windows

echo "== cross build (MinGW-w64, 32-bit Windows)"
cmake --preset mingw >/dev/null
cmake --build --preset mingw -j"$(nproc)"
# The Linux tool, whose results the Windows programs must match.
cmake --preset default >/dev/null
cmake --build --preset default -j"$(nproc)" --target splicewell >/dev/null
linux_tool=$root/build/default/splicewell
# Put the fresh build on disk before the timed tests flush files of their own.
sync

echo "== the executables"
# check_exe FILE SUBSYSTEM ALLOWED-DLL...
check_exe() {
  local file=$1 subsystem=$2
  shift 2
  local dump problems=()
  dump=$(i686-w64-mingw32-objdump -p "$file")
  grep -q 'file format pei-i386' <<<"$dump" || problems+=("not a PE32 i386 image")
  grep -qE '^Magic[[:space:]]+010b[[:space:]]+\(PE32\)' <<<"$dump" || problems+=("not PE32")
  grep -qE "^Subsystem[[:space:]].*\\($subsystem\\)" <<<"$dump" || problems+=("subsystem is not $subsystem")
  local dll
  while read -r dll; do
    local allowed=no candidate
    for candidate in "$@"; do [[ ${dll^^} == "${candidate^^}" ]] && allowed=yes; done
    [[ $allowed == yes ]] || problems+=("imports $dll")
  done < <(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$dump")
  if ((${#problems[@]})); then
    printf 'FAIL %s: %s\n' "$file" "${problems[*]}" >&2
    return 1
  fi
  echo "ok   $(basename "$file"): PE32 i386, $subsystem, imports" \
    "$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$dump" | tr '\n' ' ')"
}
# The program's resource directory: one type (5, RT_DIALOG), one name (101),
# one language (0x409, 1033), nothing else: no manifest or version record.
check_resources() {
  local file=$1 entries
  entries=$(i686-w64-mingw32-objdump -p "$file" |
    sed -n '/Resource Directory section/,$p' | grep -oE 'Entry: ID: 0x[0-9a-f]+' | tr '\n' ' ')
  if [[ $entries != "Entry: ID: 0x000005 Entry: ID: 0x000065 Entry: ID: 0x000409 " ]]; then
    echo "FAIL $file: resources are not exactly the dialog 101 in language 1033: $entries" >&2
    return 1
  fi
  echo "ok   $(basename "$file"): one resource, RT_DIALOG 101, language 1033"
}
check_exe build/mingw/splicewell.exe "Windows GUI" KERNEL32.dll USER32.dll COMDLG32.DLL msvcrt.dll
check_resources build/mingw/splicewell.exe
check_exe build/mingw/splicewell-cli.exe "Windows CUI" KERNEL32.dll SHELL32.dll msvcrt.dll

echo "== Wine"
source scripts/wine-session.sh
wine_session_start
echo "prefix ready in $((SECONDS - started))s since the start (display $DISPLAY)"

# The example files and what the Linux tool makes of them, for the dialog's
# end-to-end test (DialogTest.AppendMatchesTheLinuxTool).
expected=$wine_session_dir/expected
mkdir -p "$expected"
cp examples/stage.chk examples/props.chk "$expected/"
cp examples/stage.chk "$expected/expected.chk"
"$linux_tool" append "$expected/expected.chk" "$expected/props.chk" >/dev/null
SPLICEWELL_LINUX_EXPECTED=$(timeout 60 winepath -w "$expected")
export SPLICEWELL_LINUX_EXPECTED

# The first windows of a new prefix are slow to come (seconds, more on a
# busy machine): open and close the dialog once before the timed tests.
warm=$SECONDS
wine_session_step 120 wine build/mingw/splicewell_dialog_tests.exe \
  --gtest_filter=DialogTest.CloseAndQuitEndWithExitCodeZero
echo "first dialogs shown and closed in $((SECONDS - warm))s"

echo "== unit and end-to-end tests (Windows, under Wine)"
# Per-test limits come from the preset; this one covers the whole run.
timeout 900 ctest --preset mingw -j"$(nproc)"

if [[ $(id -u) -eq 0 ]]; then
  echo "== read-only files, as an unprivileged user"
  # Root opens read-only files for update, natively and under Wine, so the
  # tests above skipped those cases; run them again as nobody, in a prefix
  # of nobody's own, and insist that they run.
  nobody_dir=$(mktemp -d "${TMPDIR:-/tmp}/splicewell-nobody.XXXXXX")
  chmod 755 "$nobody_dir"
  mkdir -p "$nobody_dir/prefix"
  chown -R nobody:nogroup "$nobody_dir"
  as_nobody() {
    runuser -u nobody -- env -i PATH=/usr/bin:/bin HOME="$nobody_dir" DISPLAY="$DISPLAY" \
      WINEPREFIX="$nobody_dir/prefix" WINEARCH=win32 WINEDEBUG=-all LC_ALL=C.UTF-8 \
      WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d" "$@"
  }
  stop_nobody() {
    timeout 30 runuser -u nobody -- env WINEPREFIX="$nobody_dir/prefix" wineserver -k \
      >/dev/null 2>&1 || true
    rm -rf "$nobody_dir"
  }
  trap 'stop_nobody; wine_session_stop' EXIT
  # The programs, where nobody can surely reach them.
  mkdir -p "$nobody_dir/bin"
  cp build/mingw/splicewell.exe build/mingw/splicewell-cli.exe \
    build/mingw/splicewell_dialog_tests.exe build/mingw/tests/splicewell_tests.exe \
    "$nobody_dir/bin/"
  chown -R nobody:nogroup "$nobody_dir/bin"
  as_nobody wineserver -p >/dev/null 2>&1
  as_nobody timeout 180 wine wineboot -i >/dev/null 2>&1
  as_nobody timeout 60 wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f \
    >/dev/null 2>&1
  for program in splicewell_tests.exe splicewell_dialog_tests.exe; do
    log=$nobody_dir/$program.log
    if ! as_nobody timeout 300 wine "$nobody_dir/bin/$program" --gtest_filter='*ReadOnly*' \
      >"$log" 2>&1 || grep -q SKIPPED "$log" || ! grep -q PASSED "$log"; then
      echo "FAIL: read-only tests of $program as nobody:" >&2
      cat "$log" >&2
      exit 1
    fi
    echo "ok   $program as nobody:" $(grep -oE '^\[       OK \] [^ ]+' "$log" | cut -c14-)
  done
  stop_nobody
  trap wine_session_stop EXIT
fi

echo "== splicewell-cli.exe on real files"
cli=$root/build/mingw/splicewell-cli.exe
# A folder with non-ASCII and non-BMP characters, bare names and full
# Windows paths; the result must be byte for byte the Linux tool's.
scratch="$wine_session_dir/cli/été 日本 😀"
mkdir -p "$scratch"
cp examples/stage.chk examples/props.chk "$scratch/"
cp examples/stage.chk "$scratch/stäge.3mm"
out=$(cd "$scratch" && timeout 60 wine "$cli" append stage.chk props.chk | tr -d '\r')
[[ $out == DONE ]] || { echo "FAIL: splicewell-cli.exe append printed '$out'" >&2; exit 1; }
cmp "$scratch/stage.chk" "$expected/expected.chk"
cmp "$scratch/props.chk" examples/props.chk
[[ ! -e "$scratch/tempsave.3mm.tmp" ]]
out=$(timeout 60 wine "$cli" append "$(timeout 60 winepath -w "$scratch/stäge.3mm")" \
  "$(timeout 60 winepath -w "$scratch/props.chk")" | tr -d '\r')
[[ $out == DONE ]] || { echo "FAIL: splicewell-cli.exe append printed '$out'" >&2; exit 1; }
cmp "$scratch/stäge.3mm" "$expected/expected.chk"
echo "ok   append: DONE, File 1 identical to the Linux tool's result, File 2 unchanged"
status=0
err=$(cd "$scratch" && timeout 60 wine "$cli" append missing.chk props.chk 2>&1 >/dev/null |
  tr -d '\r') || status=$?
[[ $status -eq 1 && $err == "Could not open file." ]] ||
  { echo "FAIL: a missing File 1 gave status $status and '$err'" >&2; exit 1; }
echo "ok   append of a missing file: exit status 1, 'Could not open file.'"
out=$(cd "$scratch" && timeout 60 wine "$cli" check stage.chk | tr -d '\r')
[[ $out == "stage.chk: "* ]] || { echo "FAIL: check printed '$out'" >&2; exit 1; }
echo "ok   check: $out"

wine_session_stop
echo "== Windows stage passed in $((SECONDS - started))s"
