#!/usr/bin/env bash
# End-to-end tests of Kovessa.exe under Wine: a test driver (kv_driver.exe, see driver.cc) works
# the real program, built with test containers in place of the sample, and the cases below
# check what it shows and what it leaves on disk. The whole suite runs twice: with Wine's ANSI
# code page 932 (ja_JP.UTF-8) and 1252 (en_US.UTF-8); texts and names must come out the same.
#
# usage: run_e2e.sh [BUILD_DIR]   (default: build; needs BUILD_DIR/windows and the containers)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../../build}" && pwd)
programs="$build/windows"
containers="$build/windows-test-containers"
# shellcheck source=wine_session.sh
source "$here/wine_session.sh"

failures=0
trap 'wine_prefix_end 2>/dev/null || true; wine_session_end' EXIT

# Windows paths used by the cases; the target directory's name has a 0x5C second byte in code
# page 932 ("ソ").
KV='C:\kv'
WORK='C:\work'
OUT='C:\out\ソフト'
UNLOCK_MAIN='ﾛｯｸ解除 (テスト容器)'
MAIN_KEY='Correct Key 16by'
MAIN_LIST=("$OUT\\readme.txt" "$OUT\\表示.txt" "$OUT\\ﾃﾞｰﾀ.bin" "$OUT\\empty.dat" .)

out_dir() { echo "$WINEPREFIX/drive_c/out/ソフト"; }

fresh_directories() {
  rm -rf "$WINEPREFIX/drive_c/out" "$WINEPREFIX/drive_c/work"
  mkdir -p "$(out_dir)" "$WINEPREFIX/drive_c/work"
}

drive() {
  wine "$WINEPREFIX/drive_c/kv/kv_driver.exe" "$@"
}

check() {  # check DESCRIPTION COMMAND...
  local what=$1
  shift
  if ! "$@"; then
    echo "  FAIL: $what"
    return 1
  fi
}

same_as_expected() {  # same_as_expected CONTAINER NAME
  cmp -s "$containers/$1/expected/$2" "$(out_dir)/$2"
}

gone() { [ ! -e "$(out_dir)/$1" ]; }


case_keys_extract_keep() {
  fresh_directories
  drive codepage "$CODE_PAGE" start "$KV\\Kovessa-main-renamer.exe" "$WORK" \
    command unlock dialog "$UNLOCK_MAIN" \
    set 1000 'wrong key' press 1 box @IDS_BAD_KEY @IDS_WRONG_KEY ok \
    dialog "$UNLOCK_MAIN" text 1000 'wrong key' \
    set 1000 "$MAIN_KEY" press 1 gone \
    dialog @DIRECTORY_CAPTION set 1001 "$OUT" press 1 gone \
    list "${MAIN_LIST[@]}" menu-unlock enabled \
    click dialog @ABOUT_CAPTION press 1 gone \
    close box @IDS_DELETE_TITLE @IDS_CONFIRM_DELETE no exit || return 1
  local c=main
  check "files written" same_as_expected $c readme.txt &&
    check "表示.txt" same_as_expected $c 表示.txt &&
    check "ﾃﾞｰﾀ.bin" same_as_expected $c ﾃﾞｰﾀ.bin &&
    check "empty.dat" same_as_expected $c empty.dat &&
    check "InFile.dat removed" gone InFile.dat &&
    check "stolname.exe removed" gone stolname.exe &&
    check "temporary file removed" test ! -e "$WINEPREFIX/drive_c/work/ZEF18~40.TMP"
}

case_overwrite_no_then_wipe() {
  fresh_directories
  printf 'old bytes\r\n' >"$(out_dir)/readme.txt"
  drive env KOVESSA_TEST_HOST 16 start "$KV\\Kovessa-main.exe" "$WORK" \
    command unlock dialog "$UNLOCK_MAIN" set 1000 "$MAIN_KEY" press 1 gone \
    dialog @DIRECTORY_CAPTION set 1001 "$OUT" press 1 gone \
    box @IDS_OVERWRITE_TITLE "@IDS_OVERWRITE+$OUT\\readme.txt" no \
    box @IDS_DONE_TITLE @IDS_DONE ok \
    list "$OUT\\表示.txt" "$OUT\\ﾃﾞｰﾀ.bin" "$OUT\\empty.dat" . menu-unlock grayed \
    close box @IDS_DELETE_TITLE @IDS_CONFIRM_DELETE yes exit || return 1
  check "old bytes kept" grep -q 'old bytes' "$(out_dir)/readme.txt" &&
    check "表示.txt wiped" gone 表示.txt &&
    check "ﾃﾞｰﾀ.bin wiped" gone ﾃﾞｰﾀ.bin &&
    check "empty.dat wiped" gone empty.dat &&
    check "InFile.dat removed" gone InFile.dat
}

case_cancel_and_again() {
  fresh_directories
  drive start "$KV\\Kovessa-main.exe" "$WORK" \
    command unlock dialog "$UNLOCK_MAIN" press 2 gone list-none \
    click dialog "$UNLOCK_MAIN" set 1000 "$MAIN_KEY" press 1 gone \
    dialog @DIRECTORY_CAPTION press 2 gone list-none \
    command unlock dialog "$UNLOCK_MAIN" set 1000 "$MAIN_KEY" press 1 gone \
    dialog @DIRECTORY_CAPTION set 1001 'C:\no\such\directory' press 1 \
    box @IDS_WARNING_TITLE @IDS_BAD_DIRECTORY ok \
    dialog @DIRECTORY_CAPTION set 1001 "$OUT" press 1 gone \
    list "${MAIN_LIST[@]}" \
    close box @IDS_DELETE_TITLE @IDS_CONFIRM_DELETE no exit || return 1
  check "files written" same_as_expected main ﾃﾞｰﾀ.bin && check "InFile.dat removed" gone InFile.dat
}

case_selector() {
  fresh_directories
  drive selector "$KV\\kv_selector.exe" env KOVESSA_SELECTOR_ANSWER "$OUT" \
    start "$KV\\Kovessa-main.exe" "$WORK" \
    post-dirsel 'C:\stray answer' atom-gone 'C:\stray answer' quiet 1000 list-none \
    command unlock dialog "$UNLOCK_MAIN" set 1000 "$MAIN_KEY" press 1 gone \
    list "${MAIN_LIST[@]}" \
    close box @IDS_DELETE_TITLE @IDS_CONFIRM_DELETE yes exit selector-clear || return 1
  # On a 32-bit host without a rename program the delete mode cannot run: the files stay.
  check "files written" same_as_expected main readme.txt && check "InFile.dat removed" gone InFile.dat
}

case_selector_unreadable() {
  fresh_directories
  drive selector "$KV\\kv_selector.exe" env KOVESSA_SELECTOR_MODE unreadable \
    start "$KV\\Kovessa-main.exe" "$WORK" \
    command unlock dialog "$UNLOCK_MAIN" set 1000 "$MAIN_KEY" press 1 gone \
    dialog @DIRECTORY_CAPTION press 2 gone list-none \
    command unlock dialog "$UNLOCK_MAIN" press 2 gone \
    close exit selector-clear || return 1
  check "nothing written" gone readme.txt
}

case_delete_mode_waited_for() {
  fresh_directories
  drive start "$KV\\Kovessa-main-renamer.exe" "$WORK" \
    command unlock dialog "$UNLOCK_MAIN" set 1000 "$MAIN_KEY" press 1 gone \
    dialog @DIRECTORY_CAPTION set 1001 "$OUT" press 1 gone list "${MAIN_LIST[@]}" \
    close box @IDS_DELETE_TITLE @IDS_CONFIRM_DELETE yes exit || return 1
  check "delete mode ran to its end before the program ended" test -e "$(out_dir)/delete-mode.done" &&
    check "stolname.exe removed" gone stolname.exe &&
    check "InFile.dat removed" gone InFile.dat
}

case_rename_reports() {
  fresh_directories
  drive start "$KV\\Kovessa-main.exe" "$WORK" \
    command unlock dialog "$UNLOCK_MAIN" set 1000 "$MAIN_KEY" press 1 gone \
    dialog @DIRECTORY_CAPTION set 1001 "$OUT" press 1 gone list "${MAIN_LIST[@]}" \
    post-rename reset post-rename addfile 'Read me first.txt' post-rename conflict '表示.txt' \
    box @IDS_WARNING_TITLE @IDS_SHORT_NAME ok \
    post-rename conflict 'ﾃﾞｰﾀ.bin' post-rename done box @IDS_DONE_TITLE @IDS_DONE ok quiet 500 \
    list 'Read me first.txt' '表示.txt' 'ﾃﾞｰﾀ.bin' . atom-gone 'ﾃﾞｰﾀ.bin' menu-unlock grayed \
    close box @IDS_DELETE_TITLE @IDS_CONFIRM_DELETE no exit || return 1
}

case_missing_block() {
  fresh_directories
  drive start "$KV\\Kovessa-broken.exe" "$WORK" \
    command unlock dialog 'ﾛｯｸ解除 (Broken)' set 1000 short press 1 gone \
    dialog @DIRECTORY_CAPTION set 1001 "$OUT" press 1 gone \
    box @IDS_WARNING_TITLE @IDS_WRITE_FAILED ok list-none menu-unlock enabled \
    click dialog @ABOUT_CAPTION press 2 gone \
    command unlock dialog 'ﾛｯｸ解除 (Broken)' press 2 gone \
    close box @IDS_DELETE_TITLE @IDS_CONFIRM_DELETE no exit || return 1
  check "file before the missing block written" same_as_expected broken first.txt
}

case_no_block() {
  fresh_directories
  drive start "$KV\\Kovessa-noblock.exe" "$WORK" \
    command unlock box @IDS_ERROR_TITLE @IDS_DAMAGED ok list-none \
    close exit || return 1
}

case_sample_and_open() {
  fresh_directories
  drive start "$KV\\Kovessa.exe" "$WORK" \
    command unlock dialog 'ﾛｯｸ解除 (Kovessa)' set 1000 'Open Sesame' press 1 gone \
    dialog @DIRECTORY_CAPTION set 1001 "$OUT" press 1 gone list "$OUT\\Welcome.txt" . \
    dblclick 0 appears Notepad \
    close box @IDS_DELETE_TITLE @IDS_CONFIRM_DELETE no exit || return 1
  check "the sample's file" grep -q 'Welcome to Kovessa' "$(out_dir)/Welcome.txt"
}

cases=(keys_extract_keep overwrite_no_then_wipe cancel_and_again selector selector_unreadable
       delete_mode_waited_for rename_reports missing_block no_block sample_and_open)

wine_session_start
for run in ja_JP.UTF-8:932 en_US.UTF-8:1252; do
  locale=${run%%:*}
  CODE_PAGE=${run##*:}
  echo "== Kovessa.exe under Wine, $locale (ANSI code page $CODE_PAGE)"
  wine_prefix_new "$locale"
  mkdir -p "$WINEPREFIX/drive_c/kv"
  cp "$programs"/*.exe "$WINEPREFIX/drive_c/kv/"
  for name in "${cases[@]}"; do
    if [ -n "${E2E_CASES:-}" ] && [[ " $E2E_CASES " != *" $name "* ]]; then
      continue
    fi
    log="$wine_session_dir/$name.log"
    if "case_$name" >"$log" 2>&1; then
      echo "  pass  $name"
    else
      echo "  FAIL  $name ($locale)"
      sed 's/^/    /' "$log"
      failures=$((failures + 1))
    fi
  done
  wine_prefix_end
done

if [ "$failures" -gt 0 ]; then
  echo "== $failures end-to-end case(s) failed"
  exit 1
fi
echo "== end-to-end tests passed"
