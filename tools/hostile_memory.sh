#!/usr/bin/env bash
# Peak memory (maximum resident set, /usr/bin/time) of `kovessa info` and `kovessa extract` on
# containers and key files made to exhaust memory or output (bench/make_hostile_containers.cc).
# Usage: tools/hostile_memory.sh [BUILD_DIR]   (default: build; needs the bench programs built)
# Extraction runs with -j 1 and the build's name key given, so that the figures are those of
# reading the container, not of the parallel decipher ring or the name check.
set -euo pipefail
build=$(realpath "${1:-build}")
tool="$build/kovessa"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bench/make_hostile_containers" "$work"
name_key=$(sed -n 's/^KOVESSA_NAME_KEY:STRING=//p' "$build/CMakeCache.txt")
measure() {
  local status=0
  /usr/bin/time -f "%M" -o "$work/rss" timeout 300 "$@" >/dev/null 2>"$work/err" || status=$?
  printf '%8s KiB  exit %-3s %s\n' "$(tail -n 1 "$work/rss")" "$status" "${*:2}"
}
for container in most_blocks.exe many_languages.exe huge_claim.exe huge_ne.exe shared_blocks.exe huge_folder; do
  measure "$tool" info --name-key "$name_key" "$work/$container"
  measure "$tool" extract --name-key "$name_key" -j 1 -k 'correct horse' -o "$work/out-$container" "$work/$container"
  rm -rf "$work/out-$container"
done
measure "$tool" info --name-key "$name_key" "$work/huge.kvs"
for key in /dev/zero "$work/endless_key"; do
  measure "$tool" extract --name-key "$name_key" -j 1 --key-file "$key" -o "$work/out" "$work/huge.kvs"
done
