#!/usr/bin/env bash
# Times the Windows side under Wine against the Linux tool in the same run, on a large
# uncompressed container and a compressed one of 64 text files (both made with `kovessa pack`):
#   - the Windows program Kovessa.exe, from OK in the directory dialog until the completion box
#     is there (the rename program included), against `kovessa extract` at its default thread
#     count and at -j 1;
#   - the Windows console tool kovessa.exe under Wine at its default thread count against -j 1.
# Median of three runs each; the tools' times run from start to end. The program's driver looks
# every 5 ms, so that its clock stops within a few milliseconds of the box. Each figure comes
# with the peak resident memory of one more run (for the program, its own process, watched
# under its driver), and the time from the program's start until its window is there. The
# program is also timed on a container of one file of 1 MiB: its fixed part (the rename
# program's start among it).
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
mkdir "$work/text"
"$build/bench/make_text_files" "$work/text" 64 "$((size / 64 > 0 ? size / 64 : 1))"
"$build/kovessa" pack -q -o "$work/Kovessa-text.exe" --key-file "$work/key" --title Bench "$work"/text/*.txt
rm -rf "$work/text"
head -c 1048576 /dev/urandom >"$work/tiny.bin"
"$build/kovessa" pack -q -o "$work/Kovessa-tiny.exe" --key-file "$work/key" --no-compress --title Bench "$work/tiny.bin"
rm "$work/tiny.bin"

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
# the peak resident memory (KiB) of the command given, its output dropped
peak() { /usr/bin/time -o "$work/rss" -f %M "$@" >/dev/null 2>&1; tail -1 "$work/rss"; }
# the largest peak memory (KiB) of the processes whose command line holds $1, looked at until
# the file $2 exists
watch_peak() {
  local best=0 status value
  while [ ! -e "$2" ]; do
    for status in /proc/[0-9]*/status; do
      grep -qaF -- "$1" "${status%status}cmdline" 2>/dev/null || continue
      value=$(awk '/^VmHWM/ {print $2}' "$status" 2>/dev/null)
      [ -n "$value" ] && [ "$value" -gt "$best" ] && best=$value
    done
    sleep 0.05
  done
  echo "$best"
}
ratio() { echo "scale=2; $1 / $2" | bc; }
# milliseconds of the command given, median of three runs, with OUT emptied before each run
# and removed after the last
timed_extraction() {
  local out=$1
  shift
  for _ in 1 2 3; do
    rm -rf "$out"
    local start
    start=$(date +%s%N)
    "$@"
    echo $(( ($(date +%s%N) - start) / 1000000 ))
  done | median
  rm -rf "$out"
}
# milliseconds of `kovessa extract` of KIND with the options given, median of three
linux_tool() {
  local kind=$1
  shift
  timed_extraction "$work/out" "$build/kovessa" extract "$work/Kovessa-$kind.exe" -o "$work/out" \
    --key-file "$work/key" -q "$@"
}
declare -A linux_rss
for kind in big text; do
  linux_rss[$kind]=$( { /usr/bin/time -f %M "$build/kovessa" extract "$work/Kovessa-$kind.exe" -o "$work/out" \
    --key-file "$work/key" -q; } 2>&1 | tail -1)
  rm -rf "$work/out"
done
declare -A linux_default linux_one
for kind in big text; do
  linux_default[$kind]=$(linux_tool "$kind")
  linux_one[$kind]=$(linux_tool "$kind" -j 1)
done

wine_session_start
wine_prefix_new en_US.UTF-8
c="$WINEPREFIX/drive_c"
mkdir -p "$c/kv" "$c/work"
cp "$build/windows/kv_driver.exe" "$c/kv/"
cp "$work/key" "$c/kv/key"
for kind in big text tiny; do mv "$work/Kovessa-$kind.exe" "$c/kv/"; done
# milliseconds of Kovessa.exe extracting KIND, median of three; with RSS, the program's peak
# memory in one more run instead
program() {
  local runs=(1 2 3)
  [ "${2:-}" = RSS ] && runs=(1) && rm -f "$work/ended" && { watch_peak "Kovessa-$1.exe" "$work/ended" >"$work/rss" & }
  for _ in "${runs[@]}"; do
    rm -rf "$c/out" && mkdir -p "$c/out"
    wine "$c/kv/kv_driver.exe" poll 5 clock launch start "C:\\kv\\Kovessa-$1.exe" 'C:\work' clock window \
      command unlock dialog 'ﾛｯｸ解除 (Bench)' set 1000 'Bench Key 1234' press 1 gone \
      dialog @DIRECTORY_CAPTION set 1001 'C:\out' clock begin press 1 gone \
      dialog @IDS_DONE_TITLE clock end box @IDS_DONE_TITLE @IDS_DONE ok \
      close box @IDS_DELETE_TITLE @IDS_CONFIRM_DELETE no exit |
      tr -d '\r' | awk -v starts="$work/start-$1" '/^clock launch/ {l=$3} /^clock window/ {w=$3}
        /^clock begin/ {b=$3} /^clock end/ {e=$3} END {print e-b; print w-l >>starts}'
  done | median
  if [ "${2:-}" = RSS ]; then
    touch "$work/ended"
    wait
    tail -1 "$work/rss" >&2
  fi
  return 0
}
# milliseconds of kovessa.exe extracting KIND with the options given, median of three
console_tool() {
  local kind=$1
  shift
  timed_extraction "$c/out" wine "$build/windows-console/kovessa.exe" extract "C:\\kv\\Kovessa-$kind.exe" \
    -o 'C:\out' --key-file 'C:\kv\key' -q "$@"
}
for kind in big text; do
  p=$(program "$kind")
  p_rss=$(program "$kind" RSS 2>&1 >/dev/null)
  echo "$kind, ${size} MiB: Kovessa.exe under Wine ${p} ms (its window $(median <"$work/start-$kind") ms after its start; peak RSS ${p_rss} KiB); kovessa extract ${linux_default[$kind]} ms" \
    "(-j 1 ${linux_one[$kind]} ms; peak RSS ${linux_rss[$kind]} KiB): $(ratio "$p" "${linux_default[$kind]}") x the tool's default," \
    "$(ratio "$p" "${linux_one[$kind]}") x its -j 1"
done
echo "tiny, 1 MiB: Kovessa.exe under Wine $(program tiny) ms (its window $(median <"$work/start-tiny") ms after its start)"

if [ -f "$build/windows-console/kovessa.exe" ]; then
  for kind in big text; do
    one=$(console_tool "$kind" -j 1)
    many=$(console_tool "$kind")
    rss=$(peak wine "$build/windows-console/kovessa.exe" extract "C:\\kv\\Kovessa-$kind.exe" -o 'C:\out' --key-file 'C:\kv\key' -q)
    rm -rf "$c/out"
    echo "$kind, ${size} MiB: kovessa.exe under Wine -j 1 ${one} ms, default ${many} ms (peak RSS ${rss} KiB): $(ratio "$one" "$many") x -j 1"
  done
fi
