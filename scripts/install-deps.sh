#!/usr/bin/env bash
# Installs what building and testing need, skipping what is already there.
#   scripts/install-deps.sh [linux] [windows] [screenshot] [fuzz] [bench]
set -euo pipefail

want=("$@")
[[ ${#want[@]} -eq 0 ]] && want=(linux)

missing=()
need() {  # need COMMAND-OR-FILE PACKAGE
  if [[ "$1" == /* ]]; then [[ -e "$1" ]] || missing+=("$2")
  else command -v "$1" >/dev/null 2>&1 || missing+=("$2"); fi
}
for group in "${want[@]}"; do
  case "$group" in
    linux)
      need cmake cmake
      need g++ g++
      need /usr/include/gtest/gtest.h libgtest-dev
      need /usr/include/gmock/gmock.h libgmock-dev
      need /usr/include/benchmark/benchmark.h libbenchmark-dev
      ;;
    windows)
      # The 32-bit cross compilers (posix threads: GoogleTest needs
      # std::mutex), Wine with its 32-bit half, and a virtual X server.
      need cmake cmake
      need i686-w64-mingw32-g++-posix g++-mingw-w64-i686
      need i686-w64-mingw32-windres binutils-mingw-w64-i686
      need /usr/i686-w64-mingw32/include/windows.h mingw-w64-i686-dev
      need wine wine
      need wineserver wine
      need /usr/lib/wine/wine wine32
      need /usr/lib/i386-linux-gnu/wine/i386-windows/kernel32.dll libwine:i386
      need /usr/lib/wine/wine64 wine64
      need Xvfb xvfb
      need /usr/src/googletest/CMakeLists.txt googletest
      ;;
    screenshot)
      # Wine's own fonts, and ImageMagick's import to grab the screen.
      need /usr/share/wine/fonts/tahoma.ttf fonts-wine
      need import imagemagick
      ;;
    bench)
      need /usr/bin/time time
      need gnuplot gnuplot-nox
      ;;
    fuzz)
      need clang clang
      need /usr/lib/llvm-14/lib/clang/14.0.6/lib/linux/libclang_rt.fuzzer-x86_64.a libclang-rt-14-dev
      ;;
    *) echo "install-deps: unknown group $group" >&2; exit 2 ;;
  esac
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=()
[[ $(id -u) -ne 0 ]] && sudo=(sudo)
echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
if printf '%s\n' "${missing[@]}" | grep -qE '^(wine32|.*:i386)$' &&
   ! dpkg --print-foreign-architectures | grep -qx i386; then
  "${sudo[@]}" dpkg --add-architecture i386
fi
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
