#!/usr/bin/env bash
# Times the Windows program Kovessa.exe under Wine extracting a large uncompressed container
# (made with `kovessa pack`) against `kovessa extract -j 1` of the same executable, and prints
# the ratio. The program's time runs from OK in the directory dialog to the completion box (the
# rename program included); the tool's from start to end. Median of three runs each.
#   bash tools/bench_windows.sh [MiB]   (default 1024; BUILD=dir names the built tree)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
size=${1:-1024}
build=$(cd "${BUILD:-$root/build}" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/kovessa-bench-windows.XXXXXX")
# shellcheck source=../tests/windows/wine_session.sh
source "$root/tests/windows/wine_session.sh"
trap 'wine_prefix_end 2>/dev/null || true; wine_session_end; rm -rf "$work"' EXIT

head -c "$((size << 20))" /dev/urandom >"$work/big.bin"
printf 'Bench Key 1234\n' >"$work/key"
"$build/kovessa" pack -q -o "$work/Kovessa-big.exe" --key-file "$work/key" --no-compress --title Bench "$work/big.bin"
rm "$work/big.bin"

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
jobs=()
"$build/kovessa" extract --help 2>&1 | grep -q -- '-j' && jobs=(-j 1)
tool=$(for _ in 1 2 3; do
  rm -rf "$work/out"
  start=$(date +%s%N)
  "$build/kovessa" extract "$work/Kovessa-big.exe" -o "$work/out" --key-file "$work/key" -q "${jobs[@]}"
  echo $(( ($(date +%s%N) - start) / 1000000 ))
done | median)
rm -rf "$work/out"

wine_session_start
wine_prefix_new en_US.UTF-8
c="$WINEPREFIX/drive_c"
mkdir -p "$c/kv" "$c/work"
cp "$build/windows/kv_driver.exe" "$c/kv/"
mv "$work/Kovessa-big.exe" "$c/kv/"
program=$(for _ in 1 2 3; do
  rm -rf "$c/out" && mkdir -p "$c/out"
  wine "$c/kv/kv_driver.exe" start 'C:\kv\Kovessa-big.exe' 'C:\work' \
    command unlock dialog 'ﾛｯｸ解除 (Bench)' set 1000 'Bench Key 1234' press 1 gone \
    dialog @DIRECTORY_CAPTION set 1001 'C:\out' clock begin press 1 gone \
    box @IDS_DONE_TITLE @IDS_DONE ok clock end \
    close box @IDS_DELETE_TITLE @IDS_CONFIRM_DELETE no exit |
    tr -d '\r' | awk '/^clock begin/ {b=$3} /^clock end/ {e=$3} END {print e-b}'
done | median)
echo "Kovessa.exe under Wine, ${size} MiB: ${program} ms; kovessa extract ${jobs[*]}: ${tool} ms;" \
  "ratio $(echo "scale=2; $program / $tool" | bc)"
