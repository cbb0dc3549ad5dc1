# Cross-builds the 32-bit Windows programs and tests with Debian's MinGW-w64
# (posix thread model: GoogleTest needs std::mutex) and runs what CTest runs
# under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(SPLICEWELL_MINGW_PREFIX i686-w64-mingw32)
set(CMAKE_C_COMPILER ${SPLICEWELL_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${SPLICEWELL_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${SPLICEWELL_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${SPLICEWELL_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test executables run under Wine. The caller provides the WINEPREFIX (see
# scripts/test-windows.sh); WINEDEBUG keeps Wine's own chatter out of the logs.
set(CMAKE_CROSSCOMPILING_EMULATOR env WINEDEBUG=-all wine)

# The program's only resource is its dialog. GCC's specs link a
# default-manifest.o after every executable when one is installed (MSYS2 ships
# one; Debian does not today): drop that from the end files so that no
# manifest resource can slip in. The compiled-in version resource CMake never
# adds on its own.
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -dumpspecs
                OUTPUT_VARIABLE _splicewell_specs RESULT_VARIABLE _splicewell_specs_result)
if(_splicewell_specs_result EQUAL 0 AND _splicewell_specs MATCHES "\\*endfile:\n([^\n]*)\n")
  set(_splicewell_endfile "${CMAKE_MATCH_1}")
  if(_splicewell_endfile MATCHES "default-manifest")
    string(REGEX REPLACE "%{!shared:%:if-exists\\(default-manifest\\.o%s\\)}" ""
                         _splicewell_endfile "${_splicewell_endfile}")
    set(_splicewell_specs_file "${CMAKE_BINARY_DIR}/no-default-manifest.specs")
    file(WRITE "${_splicewell_specs_file}" "*endfile:\n${_splicewell_endfile}\n\n")
    set(CMAKE_EXE_LINKER_FLAGS_INIT "-specs=${_splicewell_specs_file}")
  endif()
endif()
