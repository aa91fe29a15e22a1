#!/usr/bin/env bash
# Measures what the integrity record costs `kovessa test` and `kovessa extract`, each beside its
# peer in the same run: the same container with its record hidden (one byte of the record's
# resource type changed, so that the tool finds none and checks nothing). Medians of three runs,
# page cache warm, an empty target directory each time:
#   - a container of MiB (default 1024) of random bytes, not compressed, inside a PE file;
#   - a compressed container of 64 text files of MiB/64 each;
#   each with the default thread count and -j 1.
#   bash tools/bench_integrity.sh [MiB]
# BUILD names the built tree (default build); the containers are packed with that tree's
# kovessa, which needs the Windows program (built in, or STUB=path/Kovessa.exe).
set -euo pipefail
cd "$(dirname "$0")/.."
size=${1:-1024}
build=${BUILD:-build}
stub=${STUB:-}
[ -z "$stub" ] && [ -f "$build/windows/Kovessa.exe" ] && stub="$build/windows/Kovessa.exe"
stub_option=()
[ -n "$stub" ] && stub_option=(--stub "$stub")
work=$(mktemp -d "${TMPDIR:-/tmp}/kovessa-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

mkdir "$work/in" "$work/text"
head -c "$((size << 20))" /dev/urandom > "$work/in/payload.bin"
$build/kovessa pack "${stub_option[@]}" -q -k bench-key --no-compress -o "$work/big.exe" "$work/in/payload.bin"
rm -f "$work/in/payload.bin"
$build/bench/make_text_files "$work/text" 64 "$((size / 64 > 0 ? size / 64 : 1))"
$build/kovessa pack "${stub_option[@]}" -q -k bench-key -o "$work/text.exe" "$work"/text/*.txt
rm -rf "$work/text"

# The peer: the record's type name "INTEGRITY" (UTF-16 in the resource directory) made "INTEGRITX".
hide_record() {
  cp "$1" "$2"
  local at
  at=$(grep -obUaP 'I\x00N\x00T\x00E\x00G\x00R\x00I\x00T\x00Y\x00' "$2" | head -n 1 | cut -d: -f1)
  printf 'X' | dd of="$2" bs=1 seek=$((at + 16)) conv=notrunc status=none
  $build/kovessa info --json "$2" | grep -q '"integrity":"none"' || { echo "the record of $2 is still seen" >&2; exit 1; }
}
for kind in big text; do hide_record "$work/$kind.exe" "$work/$kind-none.exe"; done

seconds() { local start end; start=$(date +%s.%N); "$@" >/dev/null || true; end=$(date +%s.%N); echo "$end - $start" | bc; }
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
measure() { for i in 1 2 3; do rm -rf "$work/out"; seconds "$@"; done | median; rm -rf "$work/out"; }

for kind in big text; do
  for jobs in default 1; do
    j=()
    [ "$jobs" = 1 ] && j=(-j 1)
    for command in test extract; do
      out=()
      [ "$command" = extract ] && out=(-o "$work/out")
      with=$(measure $build/kovessa $command "$work/$kind.exe" "${out[@]}" -k bench-key -q "${j[@]}")
      without=$(measure $build/kovessa $command "$work/$kind-none.exe" "${out[@]}" -k bench-key -q "${j[@]}")
      echo "$command $kind.exe, -j $jobs: with the record ${with}s, without ${without}s: $(echo "scale=3; $with / $without" | bc) x"
    done
  done
done
