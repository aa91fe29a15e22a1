#!/usr/bin/env bash
# The Windows console tool kovessa.exe under Wine against the Linux tool on the same containers:
# info --json, test and extract must give the same output, exit status and bytes (an integrity
# record checked through CNG as through OpenSSL, a changed file refused alike), with file
# names in Japanese (outside the Windows code page 1252 this runs under) and folders whose names
# code page 932 cannot hold; pack under Wine must make a container the Linux tool opens.
# Usage: run_wine.sh [BUILD_DIR]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$(realpath "${1:-build}")
linux="$build/kovessa"
windows="$build/windows-console/kovessa.exe"
[ -x "$linux" ] && [ -f "$windows" ] || { echo "run_wine: build $linux and $windows first" >&2; exit 1; }

work=$(mktemp -d)
export WINEPREFIX="$work/prefix" WINEDEBUG=-all LANG=en_US.UTF-8 LC_ALL=en_US.UTF-8
cleanup() {
  wineserver -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
wineboot -i >/dev/null 2>&1 || true
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
win() { wine "$windows" "$@"; }

key="Open Sesame"
cd "$work"
# Folders whose names code page 932 lacks (é, ñ, an emoji), files named in Japanese, half-width
# kana, a name whose second byte is 0x5C (表), and Greek (in code page 932, not in 1252).
mkdir -p "in-café" "out-ñ-📦"
printf 'nihongo\r\n' >"in-café/日本語のﾌｧｲﾙ.txt"
printf 'hyou' >"in-café/表.txt"
printf 'omega' >"in-café/Ωμέγα.txt" 2>/dev/null || true
rm -f "in-café/Ωμέγα.txt"  # έ is not code page 932: keep only names it holds
printf 'omega' >"in-café/Ωμεγα.txt"
head -c 200000 /dev/urandom >"in-café/noise.bin"
: >"in-café/empty.txt"
files=("in-café/日本語のﾌｧｲﾙ.txt" "in-café/表.txt" "in-café/Ωμεγα.txt" "in-café/noise.bin" "in-café/empty.txt")

"$linux" pack -q -k "$key" -o "compressed-é.exe" "${files[@]}"
"$linux" pack -q -k "$key" --no-compress -o "plain.exe" "${files[@]}"
containers=("compressed-é.exe" "plain.exe" "$build/sample")
[ -f "$build/windows/Kovessa.exe" ] && containers+=("$build/windows/Kovessa.exe")
# A raw stream whose data ends early: test says 3 and extract 2, on both.
head -c 500 "$build/sample/BLOCK0" >"cut-ñ.kvs"  # its header is 193 bytes, its data 488

same() {  # same LABEL COMMAND... : the two tools give the same status and standard output
  local label=$1
  shift
  local linux_status=0 windows_status=0
  "$linux" "$@" >linux.out 2>/dev/null || linux_status=$?
  win "$@" 2>/dev/null | tr -d '\r' >windows.out || true
  win "$@" >/dev/null 2>&1 || windows_status=$?
  [ "$linux_status" = "$windows_status" ] || fail "$label: exit status $windows_status under Wine, $linux_status on Linux"
  cmp -s linux.out windows.out || fail "$label: other output under Wine: $(diff linux.out windows.out | head -5)"
  return 0
}

# Where a packed executable's integrity record begins (the last "KVIR" in it).
record_offset() { grep -obUa 'KVIR' "$1" | tail -n 1 | cut -d: -f1; }
# Changes the byte at offset $2 of file $1.
flip_byte() {
  local old
  old=$(od -An -tu1 -j "$2" -N 1 "$1" | tr -d ' ')
  printf "\\$(printf '%03o' $((old ^ 32)))" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none
}
# Whether two packs of the same files differ only where the random salt of the record makes them:
# the record and the checksum of the image.
same_but_record() {
  local record checksum
  record=$(record_offset "$1")
  checksum=$(( $(od -An -tu4 -j 60 -N 4 "$1" | tr -d ' ') + 88 ))
  [ -n "$record" ] && [ "$(stat -c %s "$1")" = "$(stat -c %s "$2")" ] || return 1
  ! cmp -l "$1" "$2" | awk -v r="$record" -v c="$checksum" \
    '{ o = $1 - 1; if (!((o >= r && o < r + 88 + 32 * 5) || (o >= c && o < c + 4))) { found = 1; exit } } END { exit !found }'
}
# One byte changed in the data of noise.bin (the last 200000 bytes of the stream, which end a
# few hundred bytes before the record), and one in the record's tags.
cp plain.exe changed.exe
flip_byte changed.exe $(( $(record_offset changed.exe) - 100000 ))
cp plain.exe record-changed.exe
flip_byte record-changed.exe $(( $(record_offset record-changed.exe) + 60 ))
for damaged in changed.exe record-changed.exe; do
  same "test of $damaged" test -k "$key" "$damaged"
  "$linux" test -q -k "$key" "$damaged" 2>/dev/null && fail "$damaged tests good"
  status=0
  win extract -q -k "$key" "$damaged" -o "out-ñ-📦/$damaged" >/dev/null 2>&1 || status=$?
  [ "$status" = 3 ] || fail "extract of $damaged: exit status $status under Wine, not 3"
done
[ -e "out-ñ-📦/changed.exe/noise.bin" ] && fail "the changed noise.bin was written under Wine"
[ -e "out-ñ-📦/record-changed.exe/noise.bin" ] || fail "a container whose record changed did not extract under Wine"

n=0
for container in "${containers[@]}"; do
  n=$((n + 1))
  same "info --json $container" info --json "$container"
  same "test $container" test -k "$key" "$container"
  same "wrong key $container" test -k "open sesame" "$container"
  rm -rf "out-ñ-📦/$n" "linux-$n"
  status=0
  win extract -q -k "$key" "$container" -o "out-ñ-📦/$n/目录" >/dev/null 2>&1 || status=$?
  [ "$status" = 0 ] || fail "extract $container: exit status $status under Wine"
  "$linux" extract -q -k "$key" "$container" -o "linux-$n"
  diff -r "linux-$n" "out-ñ-📦/$n/目录" >/dev/null || fail "extract $container: other files under Wine"
done
cmp -s "in-café/日本語のﾌｧｲﾙ.txt" "out-ñ-📦/1/目录/日本語のﾌｧｲﾙ.txt" || fail "a Japanese name came out wrong"
same "test of a cut container" test -k "$key" "cut-ñ.kvs"
"$linux" test -q -k "$key" "cut-ñ.kvs" 2>/dev/null && fail "the cut container tests good"
status=0
win extract -q -k "$key" "cut-ñ.kvs" -o "out-ñ-📦/cut" >/dev/null 2>&1 || status=$?
[ "$status" = 2 ] || fail "extract of a cut container: exit status $status under Wine, not 2"

# Printed paths show their separators plainly (Z:\...\Welcome.txt), not doubled.
win extract -k "$key" "$build/sample" -o "out-ñ-📦/shown" 2>&1 | tr -d '\r' >shown.out || true
grep -q '^[A-Z]:\\[^\\].*\\Welcome\.txt$' shown.out || fail "an extracted path is not printed plainly: $(head -c 300 shown.out)"

# Packed under Wine from a folder code page 932 cannot name, opened by the Linux tool.
if win pack -q -k "$key" -o "out-ñ-📦/packed-📦.exe" "${files[@]}" >/dev/null 2>&1; then
  "$linux" test -q -k "$key" "out-ñ-📦/packed-📦.exe" || fail "the container packed under Wine does not test good"
  same_but_record "out-ñ-📦/packed-📦.exe" "compressed-é.exe" || fail "pack under Wine wrote other bytes than on Linux"
  cp "out-ñ-📦/packed-📦.exe" "packed-before.exe"
  # An existing output is kept unless --overwrite yes, which replaces it whole; a folder is
  # never an output; nothing of a run is left beside the output.
  status=0
  win pack -q -k "$key" -o "out-ñ-📦/packed-📦.exe" "in-café/noise.bin" >/dev/null 2>&1 || status=$?
  [ "$status" = 2 ] || fail "pack onto an existing output: exit status $status under Wine, not 2"
  cmp -s "out-ñ-📦/packed-📦.exe" "packed-before.exe" || fail "pack under Wine changed an output it refused"
  win pack -q -k "$key" --overwrite yes -o "out-ñ-📦/packed-📦.exe" "in-café/noise.bin" >/dev/null 2>&1 ||
    fail "pack --overwrite yes under Wine failed"
  "$linux" info "out-ñ-📦/packed-📦.exe" | grep -q "noise.bin" || fail "pack --overwrite yes under Wine did not replace the output"
  status=0
  win pack -q -k "$key" --overwrite yes -o "out-ñ-📦/1" "in-café/noise.bin" >/dev/null 2>&1 || status=$?
  [ "$status" = 2 ] || fail "pack onto a folder: exit status $status under Wine, not 2"
  status=0
  win pack -q -k "$key" -o "no-such-folder/x.exe" "in-café/noise.bin" >/dev/null 2>&1 || status=$?
  [ "$status" = 3 ] || fail "pack into a missing folder: exit status $status under Wine, not 3"
  leftovers=$(find "out-ñ-📦" -maxdepth 1 \( -name '*.part.*' -o -name '~kvs*' \) | head -3)
  [ -z "$leftovers" ] || fail "pack under Wine left files behind: $leftovers"
elif [ -f "$build/windows/Kovessa.exe" ]; then
  fail "pack under Wine failed"
fi

# The key typed at Wine's console (a pseudo-terminal here): accepted, and never echoed.
if command -v script >/dev/null; then
  (sleep 3; printf '%s\r' "$key") | timeout 60 script -qfec "wine '$windows' test '$build/sample'" /dev/null \
    | sed 's/\x1b\[[0-9;?]*[A-Za-z]//g' | tr -d ' \r' >typed.out || true
  # Wine's console draws blanks as cursor moves: compare without them.
  grep -q "1of1filedecodedwithouterror" typed.out || fail "a key typed at the console was not taken: $(head -c 300 typed.out)"
  ! grep -qF "${key// /}" typed.out || fail "the key typed at the console was echoed"
fi

# The cipher under Wine, in the 64-bit tool's build and the 32-bit program's: its paths agree
# with the published vectors and with each other, and a new context takes the byte planes
# exactly where the Linux tool does (the processor and the system both offer AVX-512 VBMI).
wide_expected="path: plain"
if grep -qw avx512vbmi /proc/cpuinfo && grep -qw avx512bw /proc/cpuinfo; then
  wide_expected="path: byte planes"
fi
for paths in "$build/windows-console/blowfish_paths.exe" "$build/windows/blowfish_paths.exe"; do
  [ -f "$paths" ] || continue
  wine "$paths" 2>/dev/null | tr -d '\r' >paths.out || fail "$paths under Wine: $(tr '\n' ' ' <paths.out)"
  grep -qx "$wide_expected" paths.out || fail "$paths under Wine: $(head -1 paths.out), not $wide_expected"
done

# The file seam's contract over the Win32 seams (tests/file_seam/), as over the others natively:
# the console tool's two, 64-bit, and the Windows program's, 32-bit.
for contract in "$build/windows-console/file_seam_contract.exe" "$build/windows/file_seam_contract.exe"; do
  if [ ! -f "$contract" ]; then
    echo "skipped: $contract (GoogleTest's sources missing)"
    continue
  fi
  wine "$contract" --gtest_brief=1 2>&1 | tr -d '\r' >contract.out ||
    fail "$contract under Wine: $(grep -E 'Failure|FAILED' contract.out | head -n 8 | tr '\n' ' ')"
  grep -q '^\[  PASSED  \]' contract.out || fail "$contract under Wine did not run: $(tail -n 3 contract.out)"
done

# A large uncompressed container: test and extract under Wine give what the Linux tool gives.
mkdir -p large-in
head -c 40000000 /dev/urandom >"large-in/large noise.bin"
"$linux" pack -q -k "$key" --no-compress -o large.exe "large-in/large noise.bin"
same "test of a large container" test -k "$key" large.exe
win extract -q -k "$key" large.exe -o "out-ñ-📦/large" >/dev/null 2>&1 || fail "extract of a large container under Wine failed"
cmp -s "large-in/large noise.bin" "out-ñ-📦/large/large noise.bin" || fail "a large file came out wrong under Wine"

if [ "$failures" -gt 0 ]; then
  echo "kovessa.exe under Wine: $failures failures" >&2
  exit 1
fi
echo "kovessa.exe under Wine: info, test, extract and pack agree with the Linux tool"
