#!/usr/bin/env bash
# Sets up and builds everything, then opens the sample container that the program carries:
# shows its header and extracts its files into ./kovessa-sample (printing what was written).
# The sample key is the build setting KOVESSA_SAMPLE_KEY ("Open Sesame" unless changed).
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
ninja -C build

sample_key=$(sed -n 's/^KOVESSA_SAMPLE_KEY:STRING=//p' build/CMakeCache.txt)
container=build/sample
[ -f build/windows/Kovessa.exe ] && container=build/windows/Kovessa.exe

build/kovessa info "$container"
echo
echo "extracting into ./kovessa-sample:"
build/kovessa extract "$container" -o kovessa-sample --overwrite yes -k "$sample_key"
