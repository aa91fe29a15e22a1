#!/usr/bin/env bash
# Checks that an executable is PE32 for i386 with the GUI subsystem and imports nothing but the
# DLLs it may import: by default the Windows system DLLs (Kovessa.exe is statically linked
# against the C++ runtime). Optionally the subsystem version is checked too.
# usage: check_imports.sh OBJDUMP EXE [ALLOWED_DLLS [SUBSYSTEM_VERSION]]
#   e.g. check_imports.sh objdump stolname.exe "KERNEL32.dll USER32.dll" 4.0
set -euo pipefail
objdump=$1
exe=$2
allowed=" ${3:-KERNEL32.dll USER32.dll GDI32.dll SHELL32.dll ADVAPI32.dll ole32.dll msvcrt.dll} "
version=${4:-}
headers=$("$objdump" -p "$exe")
grep -q 'file format pei-i386' <<<"$headers" || { echo "$exe: not pei-i386"; exit 1; }
grep -Eq '^Magic[[:space:]]+010b' <<<"$headers" || { echo "$exe: not PE32"; exit 1; }
grep -Eq '^Subsystem[[:space:]]+00000002' <<<"$headers" || { echo "$exe: not the GUI subsystem"; exit 1; }
if [ -n "$version" ]; then
  major=$(sed -n 's/^MajorSubsystemVersion[[:space:]]*//p' <<<"$headers")
  minor=$(sed -n 's/^MinorSubsystemVersion[[:space:]]*//p' <<<"$headers")
  [ "$major.$minor" = "$version" ] || { echo "$exe: subsystem version $major.$minor, not $version"; exit 1; }
fi
status=0
count=0
while read -r dll; do
  echo "imports $dll"
  count=$((count + 1))
  if [[ "$allowed" != *" $dll "* ]]; then
    echo "$exe imports $dll, which is not one of:$allowed"
    status=1
  fi
done < <(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers")
[ "$count" -gt 0 ] || { echo "$exe: no import table found"; exit 1; }
exit $status
