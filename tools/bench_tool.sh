#!/usr/bin/env bash
# Measures `kovessa extract` on a large container inside a PE file: wall time against `cp` of a
# file of the same size into the same kind of directory and against the core's decipher loop,
# and the tool's peak resident memory.
#   bash tools/bench_tool.sh [MiB]     (default 256; BUILD=dir names the built tree, default build)
set -euo pipefail
cd "$(dirname "$0")/.."
size=${1:-256}
build=${BUILD:-build}
work=$(mktemp -d "${TMPDIR:-/tmp}/kovessa-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

$build/bench/make_container_file "$work/big.exe" "$size" noise plain pe bench-key
$build/bench/make_container_file "$work/big-text.exe" "$size" text compressed pe bench-key
head -c "$((size << 20))" /dev/urandom > "$work/plain.bin"

seconds() { local start end; start=$(date +%s.%N); "$@" >/dev/null; end=$(date +%s.%N); echo "$end - $start" | bc; }
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

for kind in big big-text; do
  tool=$(for i in 1 2 3; do rm -rf "$work/out"; seconds $build/kovessa extract "$work/$kind.exe" -o "$work/out" -k bench-key -q; done | median)
  rss=$( { /usr/bin/time -f %M $build/kovessa extract "$work/$kind.exe" -o "$work/out2" -k bench-key -q --overwrite yes; } 2>&1 | tail -1)
  echo "$kind: kovessa extract ${tool}s, peak RSS ${rss} KiB"
done
copy=$(for i in 1 2 3; do rm -f "$work/copy.bin"; seconds cp "$work/plain.bin" "$work/copy.bin"; done | median)
echo "cp of ${size} MiB: ${copy}s"
$build/bench/extract_throughput "$size" plain
