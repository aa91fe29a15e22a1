#!/usr/bin/env bash
# What Wine charges for the parts of an extraction by the Windows program that the Linux tool
# does not have, each beside its peer in the same run (medians of nine starts, fresh prefix):
#   - a process that starts and ends at once, one that registers a window message, one that
#     also asks for the desktop window, and one that posts one message to HWND_BROADCAST or 64
#     of them: the rename program's start, the desktop it needs before its first broadcast,
#     and one broadcast per file;
#   - one post to a window found by its class, beside the broadcast;
#   - the rename program itself (stolname.exe of BUILD) on a list of 64 files that keep their
#     names, started at once or started suspended and resumed later (how much of its start a
#     process made ahead of time would save);
#   - the LZSS decoder and the Blowfish cipher built for 32-bit and for 64-bit Windows, on
#     the same 16 MiB of text (the program is a 32-bit one, the console tool a 64-bit one).
#   bash tools/wine_costs.sh        (BUILD=dir names the built tree, default build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${BUILD:-$root/build}" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/kovessa-wine-costs.XXXXXX")
# shellcheck source=../tests/windows/wine_session.sh
source "$root/tests/windows/wine_session.sh"
trap 'wine_prefix_end 2>/dev/null || true; wine_session_end; rm -rf "$work"' EXIT

cc32=i686-w64-mingw32-gcc
cxx32=i686-w64-mingw32-g++-posix
cxx64=x86_64-w64-mingw32-g++-posix

# The small programs: PROBE says what each does after its start, BROADCASTS how many posts to
# HWND_BROADCAST the last kind makes.
cat >"$work/step.c" <<'EOF'
#include <windows.h>
enum { NOTHING, REGISTER, DESKTOP, TARGETED, BROADCAST };
int WINAPI WinMain(HINSTANCE a, HINSTANCE b, LPSTR c, int d) {
  int i;
  UINT message;
  if (PROBE == NOTHING) return 0;
  message = RegisterWindowMessageA("KOVESSA_COST_PROBE");
  if (PROBE == DESKTOP) return GetDesktopWindow() == 0;
  if (PROBE == TARGETED) {
    HWND tray = FindWindowA("Shell_TrayWnd", 0);
    if (tray != 0) PostMessageA(tray, message, 0, 0);
  }
  if (PROBE == BROADCAST) {
    for (i = 0; i < BROADCASTS; ++i) PostMessageA(HWND_BROADCAST, message, 0, 0);
  }
  return 0;
}
EOF
build_step() { "$cc32" -O2 -mwindows -DPROBE="$2" -DBROADCASTS="${3:-0}" -o "$work/$1.exe" "$work/step.c"; }
build_step empty NOTHING
build_step register REGISTER
build_step desktop DESKTOP
build_step targeted TARGETED
build_step broadcast1 BROADCAST 1
build_step broadcast64 BROADCAST 64

# Starts PROGRAM (with its command line and working directory) nine times, each to its end,
# and prints the median milliseconds; "suspended" starts it suspended, waits 300 ms, and
# counts from the resume.
cat >"$work/starter.c" <<'EOF'
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
static double now(void) {
  LARGE_INTEGER f, c;
  QueryPerformanceFrequency(&f);
  QueryPerformanceCounter(&c);
  return c.QuadPart * 1000.0 / f.QuadPart;
}
static int compare(const void* a, const void* b) {
  double x = *(const double*)a, y = *(const double*)b;
  return x < y ? -1 : x > y;
}
int wmain(int argc, wchar_t** argv) {
  double times[9];
  int i, suspended = argc > 4 && argv[4][0] == L's';
  for (i = 0; i < 9; ++i) {
    STARTUPINFOW si = {sizeof si};
    PROCESS_INFORMATION pi;
    wchar_t line[1024];
    double start;
    lstrcpynW(line, argv[2], 1024);
    if (argc > 5) {
      wchar_t list[1024];
      lstrcpynW(list, argv[3], 1000);
      lstrcatW(list, L"\\InFile.dat");
      CopyFileW(argv[5], list, FALSE);
    }
    start = now();
    if (!CreateProcessW(argv[1], line, 0, 0, FALSE, suspended ? CREATE_SUSPENDED : 0, 0, argv[3], &si, &pi)) return 1;
    if (suspended) {
      Sleep(300);
      start = now();
      ResumeThread(pi.hThread);
    }
    WaitForSingleObject(pi.hProcess, INFINITE);
    times[i] = now() - start;
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
  }
  qsort(times, 9, sizeof times[0], compare);
  printf("%.1f\n", times[4]);
  return 0;
}
EOF
"$cc32" -O2 -municode -o "$work/starter.exe" "$work/starter.c"

# The decoder and the cipher, timed alone (best of seven passes over 16 MiB).
cat >"$work/speed.cc" <<'EOF'
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>
#include "cipher/blowfish.h"
#include "container/lzss_decoder.h"
using namespace kovessa;
struct Source : ByteSource {
  const std::vector<std::uint8_t>* bytes;
  std::size_t at = 0;
  std::size_t Read(std::uint8_t* to, std::size_t count) override {
    const std::size_t n = std::min(count, bytes->size() - at);
    std::memcpy(to, bytes->data() + at, n);
    at += n;
    return n;
  }
};
struct Sink : ByteSink {
  std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(1 << 25);
  std::size_t at = 0;
  int Write(const std::uint8_t* from, std::size_t count) override {
    if (at + count > bytes.size()) return 0;
    std::memcpy(bytes.data() + at, from, count);
    at += count;
    return 1;
  }
};
template <typename Pass>
double BestMs(Pass pass) {
  double best = 1e9;
  for (int i = 0; i < 7; ++i) {
    const auto start = std::chrono::steady_clock::now();
    pass();
    best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}
int main(int argc, char** argv) {
  std::FILE* file = std::fopen(argv[1], "rb");
  std::vector<std::uint8_t> compressed(1 << 25);
  compressed.resize(std::fread(compressed.data(), 1, compressed.size(), file));
  std::fclose(file);
  Sink sink;
  std::uint8_t window[LZSS_WINDOW_SIZE];
  const double decode = BestMs([&] {
    Source source;
    source.bytes = &compressed;
    sink.at = 0;
    LzssDecode(source, sink, window);
  });
  BlowfishContext context;
  const std::uint8_t key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  BlowfishSetKey(context, key, 16);
  std::vector<std::uint8_t> out(1 << 24);
  const double cipher = BestMs([&] { DecryptBuffer(context, sink.bytes.data(), out.data(), 1 << 24); });
  std::printf("LZSS decode %.0f MB/s, Blowfish (%s path) %.0f MB/s\n", sink.at / decode / 1000,
              context.path == BlowfishPath::BytePlanes ? "byte-plane" : "plain", (1 << 24) / cipher / 1000);
  return 0;
}
EOF
speed_sources=("$root/cipher/blowfish.cc" "$root/cipher/blowfish_tables.cc" "$root/cipher/blowfish_wide_x86.cc"
  "$root/container/lzss_decoder.cc")
"$cxx32" -std=c++20 -O2 -I"$root" "$work/speed.cc" "${speed_sources[@]}" -static -o "$work/speed32.exe"
"$cxx64" -std=c++20 -O2 -I"$root" "$work/speed.cc" "${speed_sources[@]}" -static -o "$work/speed64.exe"
mkdir "$work/text"
"$build/bench/make_text_files" "$work/text" 1 16
# The decoder is fed the packer's encoder's output for that text.
cat >"$work/encode.cc" <<'EOF'
#include <cstdio>
#include <vector>
#include "creator/lzss_encoder.h"
int main(int argc, char** argv) {
  std::FILE* in = std::fopen(argv[1], "rb");
  std::vector<std::uint8_t> data(1 << 25);
  data.resize(std::fread(data.data(), 1, data.size(), in));
  std::fclose(in);
  const std::vector<std::uint8_t> encoded = kovessa::LzssEncode(data.data(), data.size());
  std::FILE* out = std::fopen(argv[2], "wb");
  std::fwrite(encoded.data(), 1, encoded.size(), out);
  std::fclose(out);
  return 0;
}
EOF
g++ -std=c++20 -O2 -I"$root" "$work/encode.cc" "$root/creator/lzss_encoder.cc" -o "$work/encode"
"$work/encode" "$work/text/text0.txt" "$work/text.lz"

# A list of 64 files whose short names are their names.
python3 - "$work/InFile.dat" <<'EOF'
import struct, sys
entries = b"".join(bytes([len(n)]) + n + bytes([len(n)]) + n + b"\x00" for n in (b"text%d.txt" % i for i in range(64)))
open(sys.argv[1], "wb").write(struct.pack("<H", 64) + entries)
EOF

wine_session_start
wine_prefix_new en_US.UTF-8
c="$WINEPREFIX/drive_c"
mkdir -p "$c/costs/out"
cp "$work"/*.exe "$work/InFile.dat" "$work/text.lz" "$build/windows/stolname.exe" "$c/costs/"
for i in $(seq 0 63); do echo x >"$c/costs/out/text$i.txt"; done
cd "$c/costs"
ms() { wine starter.exe "$@" | tr -d '\r'; }
empty=$(ms "C:\\costs\\empty.exe" empty.exe 'C:\costs')
register=$(ms "C:\\costs\\register.exe" register.exe 'C:\costs')
desktop=$(ms "C:\\costs\\desktop.exe" desktop.exe 'C:\costs')
targeted=$(ms "C:\\costs\\targeted.exe" targeted.exe 'C:\costs')
one=$(ms "C:\\costs\\broadcast1.exe" broadcast1.exe 'C:\costs')
many=$(ms "C:\\costs\\broadcast64.exe" broadcast64.exe 'C:\costs')
echo "a process that ends at once: ${empty} ms; that registers a message: ${register} ms;" \
  "that also asks for the desktop window: ${desktop} ms"
echo "one post to a window found by its class: ${targeted} ms; one broadcast: ${one} ms; 64 broadcasts: ${many} ms" \
  "($(echo "scale=2; ($many - $one) / 63" | bc) ms a broadcast)"
list='C:\costs\InFile.dat'
plain=$(ms 'C:\costs\stolname.exe' '"C:\costs\stolname.exe" C:\costs\out' 'C:\costs\out' plain "$list")
suspended=$(ms 'C:\costs\stolname.exe' '"C:\costs\stolname.exe" C:\costs\out' 'C:\costs\out' suspended "$list")
echo "stolname.exe on 64 files that keep their names: ${plain} ms from its start; started suspended, ${suspended} ms from the resume"
echo "32-bit build: $(wine speed32.exe text.lz | tr -d '\r')"
echo "64-bit build: $(wine speed64.exe text.lz | tr -d '\r')"
