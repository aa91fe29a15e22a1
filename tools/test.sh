#!/usr/bin/env bash
# Sets up, builds everything and runs every test:
#   1. the release build and its unit tests; what a user installs (tools/check_install.sh: the
#      installed tool, manual page, completion and Debian package); the end-to-end tests of the
#      Windows program under Wine (tests/windows/run_e2e.sh); the Windows console tool against
#      the Linux tool under Wine (tests/windows-console/run_wine.sh);
#   2. the unit tests again under AddressSanitizer and UndefinedBehaviorSanitizer;
#   3. every fuzz target replayed over its corpus, then fuzzed briefly (clang, libFuzzer).
# FUZZ_SECONDS (default 10) sets the fuzzing time per target; 0 only replays the corpus.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=$(nproc)
fuzz_seconds=${FUZZ_SECONDS:-10}

bash tools/setup.sh

echo "== release build and tests"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DKOVESSA_WERROR=ON >/dev/null
ninja -C build
ctest --test-dir build --output-on-failure -j "$jobs"

echo "== installation and package"
bash tools/check_install.sh build

echo "== Windows program, end to end under Wine"
if ! command -v wine >/dev/null; then
  echo "skipped: wine is not installed (tools/setup.sh installs it)"
elif [ ! -e build/windows/Kovessa.exe ]; then
  echo "skipped: no Windows build (i686-w64-mingw32-g++ missing)"
else
  bash tests/windows/run_e2e.sh build
fi

echo "== Windows console tool, against the Linux tool under Wine"
if ! command -v wine >/dev/null; then
  echo "skipped: wine is not installed (tools/setup.sh installs it)"
elif [ ! -e build/windows-console/kovessa.exe ]; then
  echo "skipped: no Windows console build (x86_64-w64-mingw32-g++ missing)"
else
  bash tests/windows-console/run_wine.sh build
fi

echo "== sanitizer build and tests"
cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKOVESSA_SANITIZE=ON -DKOVESSA_WERROR=ON \
  -DKOVESSA_BUILD_WINDOWS=OFF >/dev/null
ninja -C build-sanitize
ctest --test-dir build-sanitize --output-on-failure -j "$jobs"

echo "== fuzz targets"
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOVESSA_BUILD_FUZZ=ON -DKOVESSA_WERROR=ON \
  -DKOVESSA_BUILD_TESTS=OFF -DKOVESSA_BUILD_BENCH=OFF -DKOVESSA_BUILD_WINDOWS=OFF \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
ninja -C build-fuzz
for target in $(sed -n 's/^  \([a-z_]*_fuzz\)$/\1/p' fuzz/CMakeLists.txt); do
  corpus="$root/fuzz/corpus/$target"
  mkdir -p "$corpus"
  work=$(mktemp -d)
  "build-fuzz/fuzz/$target" -runs=0 "$corpus" 2>&1 | tail -n 1
  if [ "$fuzz_seconds" -gt 0 ]; then
    "build-fuzz/fuzz/$target" -max_total_time="$fuzz_seconds" -print_final_stats=0 "$work" "$corpus" 2>&1 | tail -n 1
  fi
  rm -rf "$work"
done
echo "== all tests passed"
