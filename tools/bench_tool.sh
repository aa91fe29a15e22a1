#!/usr/bin/env bash
# Measures `kovessa extract` as a user runs it, each figure beside its peer in the same run
# (medians of three runs, page cache warm, an empty target directory each time), with the
# tool's peak resident memory:
#   - a container of MiB (default 1024) of random bytes, not compressed, inside a PE file:
#     the default thread count against -j 1 (one thread, the plain road) and against `cp` of a
#     file of the same size;
#   - a compressed container of 64 text files of MiB/64 each: the default against -j 1;
#   - both containers on two cores only (taskset), the default against -j 1;
#   - both containers at 2, 4 and 8 threads, with the peak RSS of each;
#   - `kovessa test` of both containers, the default against -j 1;
#   - `kovessa test` and `extract` of both containers against the same container with its
#     integrity record hidden (one byte of the record's resource type changed, so that the tool
#     finds none and checks nothing), with the default thread count and -j 1.
#   bash tools/bench_tool.sh [MiB]
# BUILD names the built tree (default build); the containers are packed with that tree's
# kovessa, which needs the Windows program (built in, or STUB=path/Kovessa.exe).
# Everything is made in a temporary directory and removed at the end.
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
$build/bench/make_text_files "$work/text" 64 "$((size / 64 > 0 ? size / 64 : 1))"
$build/kovessa pack "${stub_option[@]}" -q -k bench-key -o "$work/text.exe" "$work"/text/*.txt
rm -rf "$work/text"

seconds() { local start end; start=$(date +%s.%N); "$@" >/dev/null; end=$(date +%s.%N); echo "$end - $start" | bc; }
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
# median seconds of three runs, then the peak RSS of one more
measure() {
  local t rss
  t=$(for i in 1 2 3; do rm -rf "$work/out"; seconds "$@"; done | median)
  rm -rf "$work/out"
  rss=$( { /usr/bin/time -f %M "$@" >/dev/null; } 2>&1 | tail -1)
  rm -rf "$work/out"
  echo "$t $rss"
}

mib=$((size))
read -r cp_s cp_rss < <(measure cp "$work/in/payload.bin" "$work/out")
for kind in big text; do
  read -r one one_rss < <(measure $build/kovessa extract "$work/$kind.exe" -o "$work/out" -k bench-key -q -j 1)
  read -r many many_rss < <(measure $build/kovessa extract "$work/$kind.exe" -o "$work/out" -k bench-key -q)
  echo "$kind.exe: -j 1 ${one}s (peak RSS ${one_rss} KiB), default -j ${many}s (peak RSS ${many_rss} KiB): $(echo "scale=2; $one / $many" | bc) x -j 1"
  if [ "$kind" = big ]; then
    echo "  ${mib} MiB: default -j $(echo "scale=0; $mib / $many" | bc) MiB/s, cp $(echo "scale=0; $mib / $cp_s" | bc) MiB/s (${cp_s}s, peak RSS ${cp_rss} KiB): $(echo "scale=2; $cp_s / $many" | bc) x cp"
  fi
done
if command -v taskset >/dev/null; then
  for kind in big text; do
    read -r one _ < <(measure taskset -c 0,1 $build/kovessa extract "$work/$kind.exe" -o "$work/out" -k bench-key -q -j 1)
    read -r many _ < <(measure taskset -c 0,1 $build/kovessa extract "$work/$kind.exe" -o "$work/out" -k bench-key -q)
    echo "$kind.exe on 2 cores (taskset -c 0,1): -j 1 ${one}s, default -j ${many}s: $(echo "scale=2; $one / $many" | bc) x -j 1"
  done
fi
for kind in big text; do
  for j in 2 4 8; do
    read -r t rss < <(measure $build/kovessa extract "$work/$kind.exe" -o "$work/out" -k bench-key -q -j $j)
    echo "$kind.exe -j $j: ${t}s, peak RSS ${rss} KiB"
  done
done
for kind in big text; do
  read -r one one_rss < <(measure $build/kovessa test "$work/$kind.exe" -k bench-key -q -j 1)
  read -r many many_rss < <(measure $build/kovessa test "$work/$kind.exe" -k bench-key -q)
  echo "test $kind.exe: -j 1 ${one}s (peak RSS ${one_rss} KiB), default -j ${many}s (peak RSS ${many_rss} KiB): $(echo "scale=2; $one / $many" | bc) x -j 1"
done

# The peer: the record's type name "INTEGRITY" (UTF-16 in the resource directory) made "INTEGRITX".
hide_record() {
  cp "$1" "$2"
  local at
  at=$(grep -obUaP 'I\x00N\x00T\x00E\x00G\x00R\x00I\x00T\x00Y\x00' "$2" | head -n 1 | cut -d: -f1)
  printf 'X' | dd of="$2" bs=1 seek=$((at + 16)) conv=notrunc status=none
  $build/kovessa info --json "$2" | grep -q '"integrity":"none"' || { echo "the record of $2 is still seen" >&2; exit 1; }
}
for kind in big text; do
  hide_record "$work/$kind.exe" "$work/$kind-none.exe"
  for jobs in default 1; do
    j=()
    [ "$jobs" = 1 ] && j=(-j 1)
    for command in test extract; do
      out=()
      [ "$command" = extract ] && out=(-o "$work/out")
      read -r with _ < <(measure $build/kovessa $command "$work/$kind.exe" "${out[@]}" -k bench-key -q "${j[@]}")
      read -r without _ < <(measure $build/kovessa $command "$work/$kind-none.exe" "${out[@]}" -k bench-key -q "${j[@]}")
      echo "$command $kind.exe, -j $jobs: with the integrity record ${with}s, without ${without}s: $(echo "scale=3; $with / $without" | bc) x"
    done
  done
done
