#!/usr/bin/env bash
# Runs splicewell.exe under Wine in a virtual X server and writes a picture
# of its dialog to docs/dialog.png (shown in the README).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh linux windows screenshot
cmake --preset mingw >/dev/null
cmake --build --preset mingw -j"$(nproc)" --target splicewell_gui >/dev/null

source scripts/wine-session.sh
wine_session_start
# Wine 8 draws with the fonts of fonts-wine only once they stand in the
# prefix's Fonts folder.
mkdir -p "$WINEPREFIX/drive_c/windows/Fonts"
ln -sf /usr/share/wine/fonts/*.ttf "$WINEPREFIX/drive_c/windows/Fonts/"

wine build/mingw/splicewell.exe >/dev/null 2>&1 &
mkdir -p docs
shot=$wine_session_dir/dialog.png
taken=no
for ((tries = 0; tries < 150; tries++)); do
  sleep 0.2
  if import -window "3DMM Splicewell" "$shot" >/dev/null 2>&1; then
    taken=yes
    break
  fi
done
[[ $taken == yes ]] || { echo "screenshot: the dialog did not appear" >&2; exit 1; }
# Once more after a moment, so that the dialog has painted everything.
sleep 1
import -window "3DMM Splicewell" "$shot"
cp "$shot" docs/dialog.png
echo "wrote docs/dialog.png ($(identify -format '%wx%h' docs/dialog.png))"
