#!/usr/bin/env bash
# Screenshots of Kovessa.exe under Wine and Xvfb, in a private prefix with Wine's code page 932:
# the locked window, the key dialog, the directory dialog, the opened window with its list and
# the about box. The test driver works the program and signals each moment; this script then
# takes the picture of the whole (virtual) desktop.
#
# usage: tools/screenshots.sh [BUILD_DIR [OUT_DIR]]   (defaults: build, BUILD_DIR/screenshots)
# SCREENSHOT_LOCALE (default ja_JP.UTF-8) chooses Wine's locale, e.g. en_US.UTF-8 for code page
# 1252: the pictures must show the same texts.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
shots=${2:-$build/screenshots}
mkdir -p "$shots"
# shellcheck source=../tests/windows/wine_session.sh
source "$root/tests/windows/wine_session.sh"
trap 'wine_prefix_end 2>/dev/null || true; wine_session_end' EXIT

wine_session_start
wine_prefix_new "${SCREENSHOT_LOCALE:-ja_JP.UTF-8}"
c="$WINEPREFIX/drive_c"
mkdir -p "$c/kv" "$c/work" "$c/signal" "$c/Kovessa files"
cp "$build/windows/Kovessa.exe" "$build/windows/kv_driver.exe" "$c/kv/"

OUT='C:\Kovessa files'
wine "$c/kv/kv_driver.exe" start 'C:\kv\Kovessa.exe' 'C:\work' signal 'C:\signal\1-locked' \
  command unlock dialog 'ﾛｯｸ解除 (Kovessa)' set 1000 'Open Sesame' signal 'C:\signal\2-key' \
  press 1 gone dialog @DIRECTORY_CAPTION signal 'C:\signal\3-directory' \
  set 1001 "$OUT" press 1 gone box @IDS_DONE_TITLE @IDS_DONE ok list Welcome.txt . signal 'C:\signal\4-opened' \
  command about dialog @ABOUT_CAPTION signal 'C:\signal\5-about' press 1 gone \
  close box @IDS_DELETE_TITLE @IDS_CONFIRM_DELETE yes exit >"$shots/driver.log" 2>&1 &
driver=$!

while kill -0 "$driver" 2>/dev/null; do
  for signal in "$c"/signal/*; do
    [ -e "$signal" ] || continue
    name=$(basename "$signal")
    sleep 0.5  # let the window finish painting
    import -window root "$shots/$name.png"
    echo "wrote $shots/$name.png"
    rm -f "$signal"
  done
  sleep 0.1
done
wait "$driver" || { cat "$shots/driver.log"; exit 1; }
