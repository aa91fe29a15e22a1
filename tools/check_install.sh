#!/usr/bin/env bash
# Checks what a user installs, from a finished build folder (default: build):
#   1. `cmake --install` into a temporary prefix; the installed tool, with the installed stub,
#      opens, tests and extracts the sample and packs a new container;
#   2. the installed manual page renders without a warning; the bash completion answers;
#   3. `cpack -G DEB` builds the package; its files and control fields are inspected, and
#      lintian finds neither errors nor warnings in it;
#   4. as root, the package is installed, `kovessa` is run from the PATH, and it is removed.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "check_install: $*" >&2; exit 1; }

key=$(sed -n 's/^KOVESSA_SAMPLE_KEY:STRING=//p' "$build/CMakeCache.txt")
sample="$build/sample"
[ -f "$build/windows/Kovessa.exe" ] && sample="$build/windows/Kovessa.exe"

echo "-- install into a temporary prefix"
prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
tool="$prefix/bin/kovessa"
for file in bin/kovessa share/man/man1/kovessa.1.gz share/bash-completion/completions/kovessa \
            share/doc/kovessa/copyright; do
  [ -f "$prefix/$file" ] || fail "$file was not installed"
done
"$tool" info "$sample" >/dev/null
"$tool" test -q -k "$key" "$sample"
"$tool" extract -q -k "$key" "$sample" -o "$work/out"
"$build/kovessa" extract -q -k "$key" "$sample" -o "$work/reference"
diff -r "$work/out" "$work/reference" >/dev/null || fail "the installed tool extracted other files"

if [ -f "$build/windows/Kovessa.exe" ]; then
  stub="$prefix/share/kovessa/Kovessa.exe"
  [ -f "$stub" ] || fail "the stub was not installed"
  echo "packed" >"$work/packed.txt"
  "$tool" pack -q -k "$key" -o "$work/packed.exe" "$work/packed.txt"
  "$tool" test -q -k "$key" "$work/packed.exe"
  # The installed stub is the one taken: a broken one makes pack refuse, naming it.
  mv "$stub" "$work/stub.exe"
  echo "not a program" >"$stub"
  if "$tool" pack -q -k "$key" -o "$work/refused.exe" "$work/packed.txt" 2>"$work/err"; then
    fail "pack did not take the installed stub"
  fi
  grep -qF "$stub" "$work/err" || fail "pack did not name the installed stub: $(cat "$work/err")"
  mv "$work/stub.exe" "$stub"
  # --stub still overrides the installed one.
  "$tool" pack -q -k "$key" --stub "$build/windows/Kovessa.exe" -o "$work/override.exe" "$work/packed.txt"
fi

echo "-- manual page and completion"
warnings=$(MANWIDTH=80 man --warnings -l "$prefix/share/man/man1/kovessa.1.gz" 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "the manual page renders with warnings: $warnings"
for command in info test extract pack name-key; do
  zcat "$prefix/share/man/man1/kovessa.1.gz" | grep -q "^\.BI\? ${command//-/\\\\-}\b" || fail "the manual lacks $command"
done
# Every long option the tool knows is in the manual and offered by the completion.
completion_file="$prefix/share/bash-completion/completions/kovessa"
for command in info test extract pack name-key; do
  for option in $("$tool" "$command" --help | grep -o -- '--[a-z][a-z-]*' | sort -u); do
    [ "$option" = --help ] && continue
    zcat "$prefix/share/man/man1/kovessa.1.gz" | grep -qF -- "${option//-/\\-}" ||
      fail "the manual lacks $option of $command"
    grep -q -- "$command) options=.*$option" "$completion_file" || fail "the completion lacks $option of $command"
  done
done
completions() {  # completions WORD... : what the completion offers for the last word
  bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _kovessa; printf "%s\n" "${COMPREPLY[@]}"' \
    _ "$prefix/share/bash-completion/completions/kovessa" "$@"
}
[ "$(completions kovessa ex)" = extract ] || fail "no completion of the command"
[ "$(completions kovessa help ex)" = extract ] || fail "no completion of the command after help"
completions kovessa extract --ov | grep -qx -- --overwrite || fail "no completion of an option"
[ "$(completions kovessa extract --overwrite y)" = yes ] || fail "no completion of an option's value"
(cd "$work" && completions kovessa test pack | grep -qx packed.txt) || fail "no completion of a file"

echo "-- Debian package"
rm -f "$build"/kovessa_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/kovessa_*.deb)
contents=$(dpkg-deb -c "$deb")
for file in ./usr/bin/kovessa ./usr/share/man/man1/kovessa.1.gz ./usr/share/bash-completion/completions/kovessa \
            ./usr/share/doc/kovessa/copyright ./usr/share/doc/kovessa/changelog.gz; do
  grep -q " $file$" <<<"$contents" || fail "the package lacks $file"
done
if [ -f "$build/windows/Kovessa.exe" ]; then
  grep -q " ./usr/share/kovessa/Kovessa.exe$" <<<"$contents" || fail "the package lacks the stub"
fi
for field in Package Version Architecture Maintainer Description Depends Section; do
  [ -n "$(dpkg-deb -f "$deb" "$field")" ] || fail "the package has no $field field"
done
dpkg-deb -f "$deb" Depends | grep -q libc6 || fail "the library dependencies were not computed"
dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/doc/kovessa/copyright | grep -q '^License:' ||
  fail "the package states no licence"
dpkg-deb -f "$deb" Recommends | grep -q bash-completion || fail "the package does not recommend bash-completion"
# No errors and no warnings (lintian's exit status counts errors only).
command -v lintian >/dev/null || fail "lintian is not installed (tools/setup.sh installs it)"
lintian_report=$(lintian --tag-display-limit 0 "$deb" 2>/dev/null || true)
if grep -q '^[EW]: ' <<<"$lintian_report"; then
  echo "$lintian_report"
  fail "lintian finds errors or warnings in the package"
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "skipped installing the package: not root"
elif dpkg-query -W -f='${Status}' kovessa 2>/dev/null | grep -q "install ok installed"; then
  echo "skipped installing the package: a kovessa package is installed already"
else
  echo "-- install the package, run kovessa from the PATH, remove it"
  # One such check at a time on this machine: they share the system's package database.
  exec 9>/tmp/kovessa-package-check.lock
  flock 9
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q -o DPkg::Lock::Timeout=300 "$deb" >"$work/apt.log" 2>&1 ||
    { cat "$work/apt.log"; fail "the package did not install"; }
  status=0
  (
    cd "$work"
    [ "$(command -v kovessa)" = /usr/bin/kovessa ] || fail "kovessa is not on the PATH"
    kovessa --version
    kovessa test -q -k "$key" "$sample"
    man -w kovessa >/dev/null || fail "man does not find kovessa(1)"
    if [ -f "$build/windows/Kovessa.exe" ]; then
      kovessa pack -q -k "$key" -o "$work/from-package.exe" "$work/packed.txt"
    fi
  ) || status=$?
  DEBIAN_FRONTEND=noninteractive apt-get remove -y -q -o DPkg::Lock::Timeout=300 kovessa >/dev/null 2>&1 ||
    fail "the package could not be removed"
  [ ! -e /usr/bin/kovessa ] || fail "the package left /usr/bin/kovessa behind"
  [ "$status" -eq 0 ] || fail "the installed package did not work"
fi
echo "-- install checks passed"
