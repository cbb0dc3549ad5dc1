# Sourced by the scripts that run the Windows programs: a virtual X server and
# a fresh 32-bit Wine prefix in a temporary folder, both ended on exit.
#
#   source scripts/wine-session.sh
#   wine_session_start        # sets DISPLAY, WINEPREFIX, ...; installs an EXIT trap
#   ... wine program.exe ...
#
# Only what this session started is stopped: the Xvfb by its process id, and
# the Wine server of this prefix (with every Wine process in it).

wine_session_dir=""
wine_session_xvfb=""

wine_session_stop() {
  if [[ -n ${WINEPREFIX:-} && -d ${WINEPREFIX:-} ]]; then
    timeout 30 wineserver -k >/dev/null 2>&1 || true
  fi
  if [[ -n $wine_session_xvfb ]]; then
    kill "$wine_session_xvfb" 2>/dev/null || true
    wait "$wine_session_xvfb" 2>/dev/null || true
    wine_session_xvfb=""
  fi
  if [[ -n $wine_session_dir ]]; then
    rm -rf "$wine_session_dir"
    wine_session_dir=""
  fi
}

# Runs a step with a time limit, its output kept in the session's log and
# shown only when it fails.
wine_session_step() {  # wine_session_step SECONDS COMMAND...
  local limit=$1
  shift
  if ! timeout "$limit" "$@" >>"$wine_session_dir/session.log" 2>&1; then
    echo "wine-session: '$*' failed or took over ${limit}s; its log:" >&2
    tail -n 40 "$wine_session_dir/session.log" >&2
    return 1
  fi
}

wine_session_start() {
  wine_session_dir=$(mktemp -d "${TMPDIR:-/tmp}/splicewell-wine.XXXXXX")
  trap wine_session_stop EXIT

  # The X server picks a free display and writes its number to fd 3 once it
  # is ready. Its output goes to a file, so that nothing waits on a pipe.
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp \
    3>"$wine_session_dir/display" >"$wine_session_dir/xvfb.log" 2>&1 &
  wine_session_xvfb=$!
  local tries
  for ((tries = 0; tries < 100; tries++)); do
    [[ -s $wine_session_dir/display ]] && break
    sleep 0.1
  done
  local display
  display=$(head -n 1 "$wine_session_dir/display" 2>/dev/null || true)
  if [[ -z $display ]]; then
    echo "wine-session: Xvfb did not start:" >&2
    cat "$wine_session_dir/xvfb.log" >&2
    return 1
  fi
  export DISPLAY=":$display"

  export WINEPREFIX="$wine_session_dir/prefix"
  export WINEARCH=win32
  export WINEDEBUG=-all
  # No Mono or Gecko installer, no menu entries.
  export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
  # Wine reads Unix paths and arguments in the locale's character set.
  export LC_ALL=C.UTF-8

  # A persistent server, then the prefix and its services, all started here
  # with their output in a file: background Wine processes that held CTest's
  # pipes would make every test wait for them.
  mkdir -p "$WINEPREFIX"
  wineserver -p >>"$wine_session_dir/session.log" 2>&1
  wine_session_step 180 wine wineboot -i
  # Without a window manager, unmanaged windows close at once and take focus.
  wine_session_step 60 wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f
  # A crash ends the program instead of opening a crash dialog that waits.
  wine_session_step 60 wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog \
    /t REG_DWORD /d 0 /f
}
