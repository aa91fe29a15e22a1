#!/usr/bin/env bash
# Checks that an executable is PE32 for i386 with the GUI subsystem and imports nothing but
# Windows system DLLs (it is statically linked against the C++ runtime).
# usage: check_imports.sh OBJDUMP EXE
set -euo pipefail
objdump=$1
exe=$2
headers=$("$objdump" -p "$exe")
grep -q 'file format pei-i386' <<<"$headers" || { echo "$exe: not pei-i386"; exit 1; }
grep -Eq '^Magic[[:space:]]+010b' <<<"$headers" || { echo "$exe: not PE32"; exit 1; }
grep -Eq '^Subsystem[[:space:]]+00000002' <<<"$headers" || { echo "$exe: not the GUI subsystem"; exit 1; }
allowed=' KERNEL32.dll USER32.dll GDI32.dll SHELL32.dll ADVAPI32.dll msvcrt.dll '
status=0
while read -r dll; do
  echo "imports $dll"
  if [[ "$allowed" != *" $dll "* ]]; then
    echo "$exe imports $dll, which is not a Windows system DLL"
    status=1
  fi
done < <(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers")
exit $status
