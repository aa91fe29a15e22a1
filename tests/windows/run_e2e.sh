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
trap 'full_disk_end; umount "$(scan_mount)" 2>/dev/null || true; wine_prefix_end 2>/dev/null || true; wine_session_end' EXIT

# Windows paths used by the cases; the target directory's name has a 0x5C second byte in code
# page 932 ("ソ").
KV='C:\kv'
WORK='C:\work'
OUT='C:\out\ソフト'
UNLOCK_MAIN='ﾛｯｸ解除 (テスト容器)'
MAIN_KEY='Correct Key 16by'
MAIN_LIST=("$OUT\\readme.txt" "$OUT\\表示.txt" "$OUT\\ﾃﾞｰﾀ.bin" "$OUT\\empty.dat" .)
# The container "names" (Kovessa-names.exe carries the real rename program): its stored names,
# and the short names they are written under first.
UNLOCK_NAMES='ﾛｯｸ解除 (Long names)'
NAMES_KEY='Long Names Key'
NAMES_LONG=('Annual report 1998.doc' '日本語のﾌｧｲﾙ.txt' 'READMEFIRSTPLEASE' 'readme.txt')
NAMES_SHORT=('Annualr0.doc' '日本語0.txt' 'READMEF0' 'readme.txt')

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

# The bytes of a rename list: for each entry its short name, long name and nameState.
rename_list() {  # rename_list SHORT LONG STATE ...
  perl -CA -MEncode -e '
    binmode STDOUT;
    my $list = pack("v", @ARGV / 3);
    while (my ($short, $long, $state) = splice(@ARGV, 0, 3)) {
      $_ = encode("cp932", $_) for $short, $long;
      $list .= pack("C", length $short) . $short . pack("C", length $long) . $long . pack("C", $state);
    }
    print $list;' "$@"
}

list_copy_holds() {  # list_copy_holds SHORT LONG STATE ...: the copy of "InFile.dat" in C:\work
  cmp <(rename_list "$@") "$WINEPREFIX/drive_c/work/InFile.copy"
}

# The driver's steps that start Kovessa-names.exe and extract into DIRECTORY, up to the
# completion box (answered) and the grayed unlock command; STEPS come before the completion
# box. The steps are left in the array `steps`.
names_steps() {  # names_steps DIRECTORY STEPS...
  local directory=$1
  shift
  steps=(start "$KV\\Kovessa-names.exe" "$WORK"
    command unlock dialog "$UNLOCK_NAMES" set 1000 "$NAMES_KEY" press 1 gone
    dialog @DIRECTORY_CAPTION set 1001 "$directory" press 1 gone "$@"
    box @IDS_DONE_TITLE @IDS_DONE ok quiet 1000 menu-unlock grayed)
}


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
    post-dirsel 'C:\stray answer' sync atom-present 'C:\stray answer' quiet 1000 list-none \
    command unlock dialog "$UNLOCK_MAIN" set 1000 "$MAIN_KEY" press 1 gone \
    list "${MAIN_LIST[@]}" \
    close box @IDS_DELETE_TITLE @IDS_CONFIRM_DELETE yes exit selector-clear || return 1
  # No rename program to run the delete mode: the window wipes the files of the list itself.
  check "files wiped" gone readme.txt && check "表示.txt wiped" gone 表示.txt && check "InFile.dat removed" gone InFile.dat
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

# The list is whole once the last file is written, before the extraction has ended: the unlock
# command, available again at its end, tells that the rename mode has been started, so that
# the close comes while it works and never stops the extraction instead.
case_delete_mode_waited_for() {
  fresh_directories
  drive start "$KV\\Kovessa-main-renamer.exe" "$WORK" \
    command unlock dialog "$UNLOCK_MAIN" set 1000 "$MAIN_KEY" press 1 gone \
    dialog @DIRECTORY_CAPTION set 1001 "$OUT" press 1 gone list "${MAIN_LIST[@]}" menu-unlock enabled \
    close box @IDS_DELETE_TITLE @IDS_CONFIRM_DELETE yes exit || return 1
  check "delete mode ran to its end before the program ended, after the rename mode" \
    test -e "$(out_dir)/delete-mode.done" -a ! -e "$(out_dir)/delete-mode.no-list" &&
    check "stolname.exe removed" gone stolname.exe &&
    check "InFile.dat removed" gone InFile.dat
}

# Reports posted by the driver to a window whose stand-in rename program reports nothing. Only
# while the window waits for its rename program (after the extraction, until "DONE_MESSAGE")
# and only with the tag of its own target directory are they acted on; before and after, and
# those of another directory, are left alone with their atoms.
case_rename_reports() {
  fresh_directories
  drive start "$KV\\Kovessa-main-renamer.exe" "$WORK" rename-tag "$OUT" \
    post-rename reset post-rename addfile 'early.txt' post-rename done \
    sync atom-present 'early.txt' quiet 500 list-none \
    command unlock dialog "$UNLOCK_MAIN" set 1000 "$MAIN_KEY" press 1 gone \
    dialog @DIRECTORY_CAPTION set 1001 "$OUT" press 1 gone list "${MAIN_LIST[@]}" menu-unlock enabled \
    rename-tag 'C:\out\elsewhere' post-rename reset post-rename addfile 'foreign.txt' post-rename done \
    rename-tag - post-rename addfile 'untagged.txt' \
    sync atom-present 'foreign.txt' atom-present 'untagged.txt' list "${MAIN_LIST[@]}" menu-unlock enabled \
    rename-tag "$OUT" \
    post-rename reset post-rename addfile 'Read me first.txt' post-rename conflict '表示.txt' \
    box @IDS_WARNING_TITLE @IDS_SHORT_NAME ok \
    post-rename conflict 'ﾃﾞｰﾀ.bin' post-rename done box @IDS_DONE_TITLE @IDS_DONE ok quiet 500 \
    list 'Read me first.txt' '表示.txt' 'ﾃﾞｰﾀ.bin' . atom-gone 'ﾃﾞｰﾀ.bin' menu-unlock grayed \
    post-rename reset post-rename addfile 'late.txt' post-rename done \
    sync atom-present 'late.txt' quiet 500 \
    list 'Read me first.txt' '表示.txt' 'ﾃﾞｰﾀ.bin' . \
    close box @IDS_DELETE_TITLE @IDS_CONFIRM_DELETE no exit || return 1
}

# The real rename program: every file gets its long name back, the list records states 2 and
# 1, the window lists the bare names. Exit with No keeps the files.
case_long_names_keep() {
  fresh_directories
  names_steps "$OUT"
  drive codepage "$CODE_PAGE" "${steps[@]}" list "${NAMES_LONG[@]}" . \
    copy "$OUT\\InFile.dat" "$WORK\\InFile.copy" \
    close box @IDS_DELETE_TITLE @IDS_CONFIRM_DELETE no exit || return 1
  local name
  for name in "${NAMES_LONG[@]}"; do
    check "$name under its long name" same_as_expected names "$name" || return 1
  done
  check "short names gone" gone Annualr0.doc && check "日本語0.txt gone" gone 日本語0.txt &&
    check "READMEF0 gone" gone READMEF0 &&
    check "the list's states" list_copy_holds Annualr0.doc 'Annual report 1998.doc' 2 \
      日本語0.txt 日本語のﾌｧｲﾙ.txt 2 READMEF0 READMEFIRSTPLEASE 2 readme.txt readme.txt 1 &&
    check "InFile.dat removed" gone InFile.dat && check "stolname.exe removed" gone stolname.exe
}

# Two long names already taken: those files keep their short names, the notice comes once.
# Exit with Yes wipes every written file, whatever its state, and nothing else.
case_conflicts_then_wipe() {
  fresh_directories
  printf 'not ours\r\n' >"$(out_dir)/Annual report 1998.doc"
  printf 'not ours\r\n' >"$(out_dir)/日本語のﾌｧｲﾙ.txt"
  names_steps "$OUT" box @IDS_WARNING_TITLE @IDS_SHORT_NAME ok
  drive "${steps[@]}" list Annualr0.doc 日本語0.txt READMEFIRSTPLEASE readme.txt . \
    copy "$OUT\\InFile.dat" "$WORK\\InFile.copy" copy "$OUT\\日本語0.txt" "$WORK\\short.copy" \
    close box @IDS_DELETE_TITLE @IDS_CONFIRM_DELETE yes exit || return 1
  check "the list's states" list_copy_holds Annualr0.doc 'Annual report 1998.doc' 0 \
      日本語0.txt 日本語のﾌｧｲﾙ.txt 0 READMEF0 READMEFIRSTPLEASE 2 readme.txt readme.txt 1 &&
    check "the short-named file held the stored bytes" \
      cmp -s "$containers/names/expected/日本語のﾌｧｲﾙ.txt" "$WINEPREFIX/drive_c/work/short.copy" &&
    check "only the files that were there before are left" \
      test "$(cd "$(out_dir)" && ls -A | LC_ALL=C sort | tr '\n' '/')" = "Annual report 1998.doc/日本語のﾌｧｲﾙ.txt/" &&
    check "they are untouched" grep -q 'not ours' "$(out_dir)/Annual report 1998.doc" &&
    check "日本語のﾌｧｲﾙ.txt untouched" grep -q 'not ours' "$(out_dir)/日本語のﾌｧｲﾙ.txt"
}

# The reports go to every window: two instances whose rename programs run at the same moment
# each take only the reports about their own directory. The second meets a name conflict; the
# first shows no notice and lists its own long names.
case_two_instances() {
  fresh_directories
  mkdir -p "$WINEPREFIX/drive_c/out/first"
  printf 'not ours\r\n' >"$(out_dir)/Annual report 1998.doc"
  local up_to_directory=(start "$KV\\Kovessa-names.exe" "$WORK"
    command unlock dialog "$UNLOCK_NAMES" set 1000 "$NAMES_KEY" press 1 gone dialog @DIRECTORY_CAPTION)
  drive instance 1 "${up_to_directory[@]}" set 1001 'C:\out\first' \
    instance 2 "${up_to_directory[@]}" set 1001 "$OUT" \
    instance 1 press 1 instance 2 press 1 \
    instance 2 box @IDS_WARNING_TITLE @IDS_SHORT_NAME ok box @IDS_DONE_TITLE @IDS_DONE ok \
    list Annualr0.doc 日本語のﾌｧｲﾙ.txt READMEFIRSTPLEASE readme.txt . menu-unlock grayed \
    instance 1 box @IDS_DONE_TITLE @IDS_DONE ok quiet 1000 list "${NAMES_LONG[@]}" . menu-unlock grayed \
    close box @IDS_DELETE_TITLE @IDS_CONFIRM_DELETE no exit \
    instance 2 close box @IDS_DELETE_TITLE @IDS_CONFIRM_DELETE no exit || return 1
  local name
  for name in "${NAMES_LONG[@]}"; do
    check "the first instance's $name" cmp -s "$containers/names/expected/$name" \
      "$WINEPREFIX/drive_c/out/first/$name" || return 1
  done
}

# A relative directory typed into the dialog ("rel" below the current directory) is stored as
# the absolute path: the rename program finds its list, the files get their long names, the
# completion box comes, and Yes at exit wipes them all.
case_relative_directory() {
  fresh_directories
  mkdir -p "$WINEPREFIX/drive_c/work/rel"
  names_steps rel
  drive codepage "$CODE_PAGE" "${steps[@]}" list "${NAMES_LONG[@]}" . \
    close box @IDS_DELETE_TITLE @IDS_CONFIRM_DELETE yes exit || return 1
  check "everything wiped, the list and the program removed" \
    test -z "$(ls -A "$WINEPREFIX/drive_c/work/rel")" &&
    check "nothing in a directory rel\\rel" test ! -e "$WINEPREFIX/drive_c/work/rel/rel"
}

# Started from a directory whose name code page 932 cannot hold ("ü"): the dialog shows it,
# lists its subdirectories, navigates into one, and the files land there, long names and all;
# a look-alike directory ("u") receives nothing. Yes at exit wipes them (the rename program's
# delete mode, given the directory on its command line).
case_outside_code_page() {
  fresh_directories
  local home="$WINEPREFIX/drive_c/Müller" lookalike="$WINEPREFIX/drive_c/Muller"
  rm -rf "$home" "$lookalike"
  mkdir -p "$home/work/out" "$lookalike/work/out"
  steps=(start "$KV\\Kovessa-names.exe" 'C:\Müller\work'
    command unlock dialog "$UNLOCK_NAMES" set 1000 "$NAMES_KEY" press 1 gone
    dialog @DIRECTORY_CAPTION text 1001 'c:\müller\work' has 1002 '[out]' pick 1002 '[out]'
    text 1001 'c:\müller\work\out' press 1 gone
    box @IDS_DONE_TITLE @IDS_DONE ok quiet 1000 menu-unlock grayed)
  drive "${steps[@]}" list "${NAMES_LONG[@]}" . \
    copy 'C:\Müller\work\out\InFile.dat' "$WORK\\InFile.copy" \
    copy 'C:\Müller\work\out\Annual report 1998.doc' "$WORK\\annual.copy" \
    copy 'C:\Müller\work\out\日本語のﾌｧｲﾙ.txt' "$WORK\\japanese.copy" \
    close box @IDS_DELETE_TITLE @IDS_CONFIRM_DELETE yes exit || return 1
  check "Annual report 1998.doc in Müller\\work\\out" \
    cmp -s "$containers/names/expected/Annual report 1998.doc" "$WINEPREFIX/drive_c/work/annual.copy" &&
    check "日本語のﾌｧｲﾙ.txt in Müller\\work\\out" \
      cmp -s "$containers/names/expected/日本語のﾌｧｲﾙ.txt" "$WINEPREFIX/drive_c/work/japanese.copy" &&
    check "the list's states" list_copy_holds Annualr0.doc 'Annual report 1998.doc' 2 \
      日本語0.txt 日本語のﾌｧｲﾙ.txt 2 READMEF0 READMEFIRSTPLEASE 2 readme.txt readme.txt 1 &&
    check "nothing in the look-alike" test -z "$(ls -A "$lookalike/work/out")" &&
    check "the delete mode wiped everything there" test -z "$(ls -A "$home/work/out")" || return 1
  # Typed, with "¥", on the 16-bit road, and wiped at exit.
  local yen="$WINEPREFIX/drive_c/out/a¥b"
  mkdir -p "$yen" "$WINEPREFIX/drive_c/out/a/b"
  drive env KOVESSA_TEST_HOST 16 start "$KV\\Kovessa-names.exe" "$WORK" \
    command unlock dialog "$UNLOCK_NAMES" set 1000 "$NAMES_KEY" press 1 gone \
    dialog @DIRECTORY_CAPTION set 1001 'C:\out\a¥b' press 1 gone \
    box @IDS_DONE_TITLE @IDS_DONE ok \
    list 'C:\out\a¥b\Annualr0.doc' 'C:\out\a¥b\日本語0.txt' 'C:\out\a¥b\READMEF0' 'C:\out\a¥b\readme.txt' . \
    copy 'C:\out\a¥b\READMEF0' "$WORK\\READMEF0.copy" \
    close box @IDS_DELETE_TITLE @IDS_CONFIRM_DELETE yes exit || return 1
  check "the file was in a¥b" cmp -s "$containers/names/expected/READMEFIRSTPLEASE" "$WINEPREFIX/drive_c/work/READMEF0.copy" &&
    check "a¥b wiped" test -z "$(ls -A "$yen")" &&
    check "nothing in a\\b" test -z "$(ls -A "$WINEPREFIX/drive_c/out/a/b")"
}

# The rename program cannot be written (a directory of its name is in the way): the files keep
# their short names and full paths in the list, no completion box comes, and Yes at exit wipes
# them all the same, by the window's own wipe over the rename list.
case_rename_program_unwritable() {
  fresh_directories
  mkdir -p "$(out_dir)/stolname.exe"
  drive start "$KV\\Kovessa-names.exe" "$WORK" \
    command unlock dialog "$UNLOCK_NAMES" set 1000 "$NAMES_KEY" press 1 gone \
    dialog @DIRECTORY_CAPTION set 1001 "$OUT" press 1 gone \
    list "$OUT\\Annualr0.doc" "$OUT\\日本語0.txt" "$OUT\\READMEF0" "$OUT\\readme.txt" . quiet 1000 \
    menu-unlock enabled \
    close box @IDS_DELETE_TITLE @IDS_CONFIRM_DELETE yes exit || return 1
  check "only the directory in the way is left" test "$(ls -A "$(out_dir)")" = stolname.exe
}

# Files of the user's named like the rename list and the rename program are neither replaced
# nor removed: with the user's list kept (No to the question) the rename program is not started
# (the user's list names the user's own file), and Yes at exit wipes the files of the window's
# list; with only the program in the way, the window wipes the files of its own rename list.
case_users_rename_files() {
  fresh_directories
  printf 'mine\r\n' >"$(out_dir)/keep.txt"
  rename_list keep.txt keep.txt 1 >"$(out_dir)/InFile.dat"
  printf 'not the rename program\r\n' >"$(out_dir)/stolname.exe"
  cp "$(out_dir)/InFile.dat" "$WINEPREFIX/drive_c/work/users.list"
  drive start "$KV\\Kovessa-names.exe" "$WORK" \
    command unlock dialog "$UNLOCK_NAMES" set 1000 "$NAMES_KEY" press 1 gone \
    dialog @DIRECTORY_CAPTION set 1001 "$OUT" press 1 gone \
    box @IDS_OVERWRITE_TITLE "@IDS_OVERWRITE+$OUT\\InFile.dat" no \
    list "$OUT\\Annualr0.doc" "$OUT\\日本語0.txt" "$OUT\\READMEF0" "$OUT\\readme.txt" . quiet 1000 \
    close box @IDS_DELETE_TITLE @IDS_CONFIRM_DELETE yes exit || return 1
  check "only the user's files are left" \
    test "$(cd "$(out_dir)" && ls -A | LC_ALL=C sort | tr '\n' '/')" = "InFile.dat/keep.txt/stolname.exe/" &&
    check "the user's list untouched" cmp -s "$(out_dir)/InFile.dat" "$WINEPREFIX/drive_c/work/users.list" &&
    check "the user's stolname.exe untouched" grep -q 'not the rename program' "$(out_dir)/stolname.exe" &&
    check "keep.txt untouched" grep -q mine "$(out_dir)/keep.txt" || return 1
  rm "$(out_dir)/InFile.dat"
  drive start "$KV\\Kovessa-names.exe" "$WORK" \
    command unlock dialog "$UNLOCK_NAMES" set 1000 "$NAMES_KEY" press 1 gone \
    dialog @DIRECTORY_CAPTION set 1001 "$OUT" press 1 gone \
    list "$OUT\\Annualr0.doc" "$OUT\\日本語0.txt" "$OUT\\READMEF0" "$OUT\\readme.txt" . quiet 1000 \
    close box @IDS_DELETE_TITLE @IDS_CONFIRM_DELETE yes exit || return 1
  check "only the user's files are left, the window's list removed" \
    test "$(cd "$(out_dir)" && ls -A | LC_ALL=C sort | tr '\n' '/')" = "keep.txt/stolname.exe/" &&
    check "the user's stolname.exe untouched" grep -q 'not the rename program' "$(out_dir)/stolname.exe"
}

# A selector's answer that arrives while the window asks its delete question at exit starts
# nothing, and its atom is left alone.
case_selector_answer_at_exit() {
  fresh_directories
  mkdir -p "$WINEPREFIX/drive_c/out/late"
  drive env KOVESSA_SELECTOR_MODE silent start "$KV\\Kovessa-broken.exe" "$WORK" \
    command unlock dialog 'ﾛｯｸ解除 (Broken)' set 1000 short press 1 gone \
    dialog @DIRECTORY_CAPTION set 1001 "$OUT" press 1 gone \
    box @IDS_WARNING_TITLE @IDS_WRITE_FAILED ok list "$OUT\\first.txt" . \
    selector "$KV\\kv_selector.exe" \
    command unlock dialog 'ﾛｯｸ解除 (Broken)' set 1000 short press 1 gone quiet 500 \
    close dialog @IDS_DELETE_TITLE post-dirsel 'C:\out\late' sync \
    box @IDS_DELETE_TITLE @IDS_CONFIRM_DELETE no \
    exit atom-present 'C:\out\late' selector-clear || return 1
  check "nothing written into the answered directory" test -z "$(ls -A "$WINEPREFIX/drive_c/out/late")"
}

# The disk fills up part-way (a small tmpfs under the prefix's drive C): the warning comes, the
# files written before and after stay listed and get their long names, no part of the one that
# did not fit stays, and Yes at exit wipes what was written. Once with the rename program, once on the
# 16-bit road.
full_mount() { echo "$WINEPREFIX/drive_c/full"; }
full_disk_begin() {
  mkdir -p "$(full_mount)"
  mount -t tmpfs -o size=96k tmpfs "$(full_mount)"
}
full_disk_end() { umount "$(full_mount)" 2>/dev/null || true; }

case_disk_full() {
  fresh_directories
  full_disk_end
  full_disk_begin || { echo "cannot mount a tmpfs (root needed)"; return 1; }
  local status=0
  disk_full_runs || status=1
  full_disk_end
  return $status
}

disk_full_runs() {
  drive start "$KV\\Kovessa-full.exe" "$WORK" \
    command unlock dialog 'ﾛｯｸ解除 (Full disk)' set 1000 'Full Disk Key' press 1 gone \
    dialog @DIRECTORY_CAPTION set 1001 'C:\full' press 1 gone \
    box @IDS_WARNING_TITLE @IDS_WRITE_FAILED ok \
    list 'First file.txt' after.txt . menu-unlock enabled \
    copy 'C:\full\First file.txt' "$WORK\\first.copy" \
    close box @IDS_DELETE_TITLE @IDS_CONFIRM_DELETE yes exit || return 1
  check "the first file was whole" cmp -s "$containers/full/expected/First file.txt" "$WINEPREFIX/drive_c/work/first.copy" &&
    check "nothing left on the full disk" test -z "$(ls -A "$(full_mount)")" || {
      ls -la "$(full_mount)"
      return 1
    }
  drive env KOVESSA_TEST_HOST 16 start "$KV\\Kovessa-full.exe" "$WORK" \
    command unlock dialog 'ﾛｯｸ解除 (Full disk)' set 1000 'Full Disk Key' press 1 gone \
    dialog @DIRECTORY_CAPTION set 1001 'C:\full' press 1 gone \
    box @IDS_WARNING_TITLE @IDS_WRITE_FAILED ok \
    list 'C:\full\Firstfi0.txt' 'C:\full\after.txt' . menu-unlock enabled \
    close box @IDS_DELETE_TITLE @IDS_CONFIRM_DELETE yes exit || return 1
  check "nothing left on the full disk (16-bit road)" test -z "$(ls -A "$(full_mount)")" || {
    ls -la "$(full_mount)"
    return 1
  }
}

# A stored file named like the old fixed temporary file "ZEF18~40.TMP" extracts like any other,
# into the current directory too, and a user's own file of that name elsewhere is not touched.
case_temporary_name() {
  fresh_directories
  printf "the user's own\r\n" >"$WINEPREFIX/drive_c/work/ZEF18~40.TMP"
  drive env KOVESSA_TEST_HOST 16 start "$KV\\Kovessa-tempname.exe" "$WORK" \
    command unlock dialog 'ﾛｯｸ解除 (Temporary name)' set 1000 'Temp Name Key' press 1 gone \
    dialog @DIRECTORY_CAPTION set 1001 "$OUT" press 1 gone \
    box @IDS_DONE_TITLE @IDS_DONE ok list "$OUT\\ZEF18~40.TMP" "$OUT\\other.txt" . \
    close box @IDS_DELETE_TITLE @IDS_CONFIRM_DELETE no exit || return 1
  check "the stored ZEF18~40.TMP" same_as_expected tempname 'ZEF18~40.TMP' &&
    check "other.txt" same_as_expected tempname other.txt &&
    check "the user's file untouched" grep -q "the user's own" "$WINEPREFIX/drive_c/work/ZEF18~40.TMP" &&
    check "no temporary data left" test "$(ls -A "$(out_dir)" | LC_ALL=C sort | tr '\n' '/')" = "ZEF18~40.TMP/other.txt/" || return 1
  rm "$WINEPREFIX/drive_c/work/ZEF18~40.TMP"
  drive env KOVESSA_TEST_HOST 16 start "$KV\\Kovessa-tempname.exe" "$WORK" \
    command unlock dialog 'ﾛｯｸ解除 (Temporary name)' set 1000 'Temp Name Key' press 1 gone \
    dialog @DIRECTORY_CAPTION press 1 gone \
    box @IDS_DONE_TITLE @IDS_DONE ok list 'c:\work\ZEF18~40.TMP' 'c:\work\other.txt' . \
    close box @IDS_DELETE_TITLE @IDS_CONFIRM_DELETE no exit || return 1
  check "the stored ZEF18~40.TMP in the current directory" \
    cmp -s "$containers/tempname/expected/ZEF18~40.TMP" "$WINEPREFIX/drive_c/work/ZEF18~40.TMP"
}

# The Win32 text conversion and the file seam's aliases, checked from inside Wine.
case_seam() {
  rm -rf "$WINEPREFIX/drive_c/seam" && mkdir -p "$WINEPREFIX/drive_c/seam"
  wine "$WINEPREFIX/drive_c/kv/kv_seam_test.exe" 'C:\seam' | tr -d '\r' | tee /dev/stderr | grep -qx PASS
}

# A long extraction (slowed down block by block): the window answers, shows its progress in the
# caption and takes no command meanwhile (closing stops it: see case_close_during_extraction);
# afterwards its caption is "Kovessa" again.
case_long_extraction() {
  fresh_directories
  drive env KOVESSA_TEST_HOST 16 env KOVESSA_TEST_BLOCK_WAIT 400 start "$KV\\Kovessa-large.exe" "$WORK" \
    command unlock dialog 'ﾛｯｸ解除 (Large)' set 1000 'Large Key' press 1 gone \
    dialog @DIRECTORY_CAPTION set 1001 "$OUT" press 1 gone \
    caption-while 'Kovessa - 1' responsive command about click command unlock quiet 300 responsive \
    caption-while 'Kovessa - 5' responsive \
    box @IDS_DONE_TITLE @IDS_DONE ok caption Kovessa list "$OUT\\large.bin" "$OUT\\small.txt" . \
    close box @IDS_DELETE_TITLE @IDS_CONFIRM_DELETE no exit || return 1
  check "large.bin" same_as_expected large large.bin && check "small.txt" same_as_expected large small.txt
}

case_missing_block() {
  fresh_directories
  drive start "$KV\\Kovessa-broken.exe" "$WORK" \
    command unlock dialog 'ﾛｯｸ解除 (Broken)' set 1000 short press 1 gone \
    dialog @DIRECTORY_CAPTION set 1001 "$OUT" press 1 gone \
    box @IDS_WARNING_TITLE @IDS_WRITE_FAILED ok list "$OUT\\first.txt" . menu-unlock enabled \
    click dialog @ABOUT_CAPTION press 2 gone \
    command unlock dialog 'ﾛｯｸ解除 (Broken)' press 2 gone \
    close box @IDS_DELETE_TITLE @IDS_CONFIRM_DELETE no exit || return 1
  check "file before the missing block written" same_as_expected broken first.txt
}

# A file written under a made-up name (its stored name has a control character) is on disk and
# listed: the extraction ends with the completion box, not the write failure.
case_fallback_name() {
  fresh_directories
  drive start "$KV\\Kovessa-fallback.exe" "$WORK" \
    command unlock dialog 'ﾛｯｸ解除 (Fallback)' set 1000 'Fallback Key' press 1 gone \
    dialog @DIRECTORY_CAPTION set 1001 "$OUT" press 1 gone \
    box @IDS_DONE_TITLE @IDS_DONE ok \
    close box @IDS_DELETE_TITLE @IDS_CONFIRM_DELETE no exit || return 1
  check "both files written" test "$(listing "$(out_dir)")" = "file-01.txt/good.txt/"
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
    dialog @DIRECTORY_CAPTION set 1001 "$OUT" press 1 gone \
    box @IDS_DONE_TITLE @IDS_DONE ok list Welcome.txt . \
    dblclick 0 appears Notepad \
    close box @IDS_DELETE_TITLE @IDS_CONFIRM_DELETE no exit || return 1
  check "the sample's file" grep -q 'Welcome to Kovessa' "$(out_dir)/Welcome.txt"
}

# A container packed by the command-line tool, with its integrity record: the program reads
# its blocks as ever and gives back every file byte for byte.
case_packed_with_record() {
  fresh_directories
  local made="$WINEPREFIX/drive_c/work/made"
  mkdir -p "$made"
  printf 'packed with a record\r\n' >"$made/first.txt"
  head -c 150000 /dev/urandom >"$made/second.bin"
  "$build/kovessa" pack -q --stub "$programs/Kovessa.exe" -k 'Record Key' --title 'Packed' \
    -o "$WINEPREFIX/drive_c/kv/Kovessa-packed.exe" "$made/first.txt" "$made/second.bin" || return 1
  check "the packed container carries its record" \
    grep -q '"integrity":"present"' <("$build/kovessa" info --json "$WINEPREFIX/drive_c/kv/Kovessa-packed.exe") || return 1
  drive start "$KV\\Kovessa-packed.exe" "$WORK" \
    command unlock dialog 'ﾛｯｸ解除 (Packed)' set 1000 'Record Key' press 1 gone \
    dialog @DIRECTORY_CAPTION set 1001 "$OUT" press 1 gone \
    box @IDS_DONE_TITLE @IDS_DONE ok list first.txt second.bin . \
    close box @IDS_DELETE_TITLE @IDS_CONFIRM_DELETE no exit || return 1
  check "the first file" cmp -s "$made/first.txt" "$(out_dir)/first.txt" &&
    check "the second file" cmp -s "$made/second.bin" "$(out_dir)/second.bin"
}

# The directory listing of DIRECTORY (a path under the prefix), one name after another with "/".
listing() { (cd "$1" && ls -A | LC_ALL=C sort | tr '\n' '/'); }

# The steps up to an extraction of Kovessa-stop.exe under way, slowed down to WAIT milliseconds
# a block (23 blocks), left in the array `steps`.
stop_steps() {  # stop_steps WAIT
  steps=(env KOVESSA_TEST_BLOCK_WAIT "$1" start "$KV\\Kovessa-stop.exe" "$WORK"
    command unlock dialog 'ﾛｯｸ解除 (Stop)' set 1000 'Stop Key' press 1 gone
    dialog @DIRECTORY_CAPTION set 1001 "$OUT" press 1 gone caption-while 'Kovessa - 1')
}

# Closing during an extraction (slowed down block by block) stops it at once: Alt+F4 or the close
# box, the delete question follows at once, no part of the file being written stays, nor do the
# files after it; the file written before gets its long name. No keeps it; Yes wipes it.
case_close_during_extraction() {
  fresh_directories
  stop_steps 150
  drive "${steps[@]}" alt-f4 box @IDS_DELETE_TITLE @IDS_CONFIRM_DELETE no exit || return 1
  check "only the file written before is left, under its long name" \
    test "$(listing "$(out_dir)")" = "First file.txt/" &&
    check "it is whole" same_as_expected stop 'First file.txt' || return 1
  fresh_directories
  stop_steps 150
  drive "${steps[@]}" close box @IDS_DELETE_TITLE @IDS_CONFIRM_DELETE yes window-gone empty "$OUT" exit || return 1
  check "nothing left after Yes" test -z "$(listing "$(out_dir)")"
}

# The end of the session. During an extraction: the window refuses at once, stops the
# extraction and asks the delete question; when the session ends without an answer, the file
# being written and the rename list and program are gone and the file written before stays.
# After an extraction: refused, asked, and Yes wipes everything; or, unanswered, the files stay
# under their long names and nothing else does.
case_end_session() {
  fresh_directories
  stop_steps 150
  drive "${steps[@]}" query-end-session 0 dialog @IDS_DELETE_TITLE end-session 1 exit || return 1
  check "only the file written before is left" test "$(listing "$(out_dir)")" = "First file.txt/" || {
    ls -la "$(out_dir)"
    return 1
  }
  fresh_directories
  names_steps "$OUT"
  drive "${steps[@]}" list "${NAMES_LONG[@]}" . query-end-session 0 \
    box @IDS_DELETE_TITLE @IDS_CONFIRM_DELETE yes exit || return 1
  check "everything wiped" test -z "$(listing "$(out_dir)")" || return 1
  fresh_directories
  names_steps "$OUT"
  drive "${steps[@]}" list "${NAMES_LONG[@]}" . query-end-session 0 dialog @IDS_DELETE_TITLE end-session 1 exit || return 1
  check "the files stay under their long names, nothing else" \
    test "$(listing "$(out_dir)")" = "Annual report 1998.doc/READMEFIRSTPLEASE/readme.txt/日本語のﾌｧｲﾙ.txt/" || return 1
  # Nothing on disk (the key dialog cancelled): the session may end.
  drive start "$KV\\Kovessa-names.exe" "$WORK" query-end-session 1 end-session 1 exit
}

# The session ended by Wine itself (wineboot --end-session) once the driver has run STEPS and
# says so; the driver then goes on with the steps after "--".
end_session_by_wineboot() {  # end_session_by_wineboot STEPS... -- STEPS...
  local before=() after=()
  while [ "$1" != -- ]; do
    before+=("$1")
    shift
  done
  shift
  after=("$@")
  rm -f "$WINEPREFIX/drive_c/work/end-session.go"
  drive "${before[@]}" signal 'C:\work\end-session.go' "${after[@]}" &
  local driver=$! waited=0
  while [ ! -e "$WINEPREFIX/drive_c/work/end-session.go" ] && [ $waited -lt 600 ]; do
    sleep 0.1
    waited=$((waited + 1))
  done
  wineboot --end-session >/dev/null 2>&1 || true
  rm -f "$WINEPREFIX/drive_c/work/end-session.go"
  wait $driver
}

# During an extraction the window refuses, stops it and asks (No keeps the file written
# before); after one it refuses and asks, and Yes wipes everything.
case_wineboot_end_session() {
  fresh_directories
  stop_steps 1000
  end_session_by_wineboot "${steps[@]}" -- box @IDS_DELETE_TITLE @IDS_CONFIRM_DELETE no exit || return 1
  check "only the file written before is left" test "$(listing "$(out_dir)")" = "First file.txt/" || return 1
  fresh_directories
  names_steps "$OUT"
  end_session_by_wineboot "${steps[@]}" list "${NAMES_LONG[@]}" . -- \
    box @IDS_DELETE_TITLE @IDS_CONFIRM_DELETE yes exit || return 1
  check "everything wiped" test -z "$(listing "$(out_dir)")"
}

# Esc (IDCANCEL) at the overwrite question keeps the user's file, as No does.
case_overwrite_escape() {
  fresh_directories
  printf 'old bytes\r\n' >"$(out_dir)/readme.txt"
  drive env KOVESSA_TEST_HOST 16 start "$KV\\Kovessa-main.exe" "$WORK" \
    command unlock dialog "$UNLOCK_MAIN" set 1000 "$MAIN_KEY" press 1 gone \
    dialog @DIRECTORY_CAPTION set 1001 "$OUT" press 1 gone \
    box @IDS_OVERWRITE_TITLE "@IDS_OVERWRITE+$OUT\\readme.txt" cancel \
    box @IDS_DONE_TITLE @IDS_DONE ok list "$OUT\\表示.txt" "$OUT\\ﾃﾞｰﾀ.bin" "$OUT\\empty.dat" . \
    close box @IDS_DELETE_TITLE @IDS_CONFIRM_DELETE no exit || return 1
  check "old bytes kept" grep -q 'old bytes' "$(out_dir)/readme.txt"
}

# A second instance is refused the directory in which the first one's rename list lies (the
# first's files and list untouched); once the first has ended, the directory is free again.
case_two_instances_one_folder() {
  fresh_directories
  local second_up_to_directory=(start "$KV\\Kovessa-names.exe" "$WORK"
    command unlock dialog "$UNLOCK_NAMES" set 1000 "$NAMES_KEY" press 1 gone dialog @DIRECTORY_CAPTION)
  names_steps "$OUT"
  drive "${steps[@]}" list "${NAMES_LONG[@]}" . copy "$OUT\\InFile.dat" "$WORK\\InFile.copy" \
    instance 2 "${second_up_to_directory[@]}" set 1001 "$OUT" press 1 \
    box @IDS_WARNING_TITLE @IDS_BAD_DIRECTORY ok set 1001 'C:\OUT\ソフト\.' press 1 \
    box @IDS_WARNING_TITLE @IDS_BAD_DIRECTORY ok press 2 gone list-none \
    instance 1 list "${NAMES_LONG[@]}" . \
    close box @IDS_DELETE_TITLE @IDS_CONFIRM_DELETE yes exit \
    instance 2 command unlock dialog "$UNLOCK_NAMES" set 1000 "$NAMES_KEY" press 1 gone \
    dialog @DIRECTORY_CAPTION set 1001 "$OUT" press 1 gone \
    box @IDS_DONE_TITLE @IDS_DONE ok list "${NAMES_LONG[@]}" . \
    close box @IDS_DELETE_TITLE @IDS_CONFIRM_DELETE yes exit || return 1
  check "the first instance's list was its own" list_copy_holds Annualr0.doc 'Annual report 1998.doc' 2 \
      日本語0.txt 日本語のﾌｧｲﾙ.txt 2 READMEF0 READMEFIRSTPLEASE 2 readme.txt readme.txt 1 &&
    check "everything wiped" test -z "$(listing "$(out_dir)")"
}

# A target directory of 250 bytes leaves no room for the names written there: it is refused
# before anything is written.
case_long_path() {
  fresh_directories
  local name
  name=$(printf 'd%.0s' $(seq 243))
  mkdir -p "$WINEPREFIX/drive_c/out/$name"
  drive start "$KV\\Kovessa-names.exe" "$WORK" \
    command unlock dialog "$UNLOCK_NAMES" set 1000 "$NAMES_KEY" press 1 gone \
    dialog @DIRECTORY_CAPTION set 1001 "C:\\out\\$name" press 1 \
    box @IDS_WARNING_TITLE @IDS_BAD_DIRECTORY ok press 2 gone list-none \
    close exit || return 1
  check "nothing written" test -z "$(listing "$WINEPREFIX/drive_c/out/$name")"
}

# A long-named file extracted onto an ext4 file system (a loop-mounted image under the prefix),
# renamed by the rename program and wiped at exit: once unmounted, the image holds no piece of
# its plaintext. Skipped where no image can be mounted.
scan_mount() { echo "$WINEPREFIX/drive_c/ext4"; }
case_wipe_leaves_no_plaintext() {
  fresh_directories
  local image="$wine_session_dir/ext4.img"
  rm -f "$image"
  truncate -s 32M "$image" && mkfs.ext4 -q -F "$image" >/dev/null 2>&1 && mkdir -p "$(scan_mount)" &&
    mount -o loop "$image" "$(scan_mount)" 2>/dev/null || {
    echo "skipped: no ext4 image can be mounted here"
    rm -f "$image"
    return 0
  }
  local status=0
  drive start "$KV\\Kovessa-secret.exe" "$WORK" \
    command unlock dialog 'ﾛｯｸ解除 (Secret)' set 1000 'Secret Key' press 1 gone \
    dialog @DIRECTORY_CAPTION set 1001 'C:\ext4' press 1 gone \
    box @IDS_DONE_TITLE @IDS_DONE ok list 'deBruijn secret.bin' . \
    close box @IDS_DELETE_TITLE @IDS_CONFIRM_DELETE yes exit || status=1
  local left
  left=$(cd "$(scan_mount)" && ls -A | grep -v '^lost+found$' || true)
  umount "$(scan_mount)"
  [ $status -eq 0 ] || { rm -f "$image"; return 1; }
  check "nothing left on the file system" test -z "$left" &&
    check "no piece of the plaintext in the image" \
      python3 "$here/scan_image.py" "$containers/secret/expected/deBruijn secret.bin" "$image"
  status=$?
  rm -f "$image"
  return $status
}

# A wipe of 768 MiB (one file, packed with kovessa pack over the test program): the window
# stays until the wipe has ended, showing its progress, and nothing is left once it is gone.
case_large_wipe() {
  fresh_directories
  local big="$wine_session_dir/big"
  mkdir -p "$big" "$WINEPREFIX/drive_c/out/big"
  if [ ! -e "$big/Kovessa-big.exe" ]; then
    perl -e 'my $line = "A line of the large file that is to be wiped at the end.\r\n" x 64;
      open(F, ">", shift) or die; binmode F; print F $line for 1 .. (768 * 1024 * 1024 / length $line);' \
      "$big/Large wiped file.bin"
    "$build/kovessa" pack -q -o "$big/Kovessa-big.exe" -k 'Big Wipe Key' --title 'Big' \
      --stub "$programs/Kovessa-names.exe" "$big/Large wiped file.bin" || return 1
    rm -f "$big/Large wiped file.bin"
  fi
  cp "$big/Kovessa-big.exe" "$WINEPREFIX/drive_c/kv/"
  drive start "$KV\\Kovessa-big.exe" "$WORK" \
    command unlock dialog 'ﾛｯｸ解除 (Big)' set 1000 'Big Wipe Key' press 1 gone \
    dialog @DIRECTORY_CAPTION set 1001 'C:\out\big' press 1 gone \
    box @IDS_DONE_TITLE @IDS_DONE ok list 'Large wiped file.bin' . \
    clock extracted close box @IDS_DELETE_TITLE @IDS_CONFIRM_DELETE yes clock yes \
    caption-while 'Kovessa - ﾌｧｲﾙ削除中 1/1' window-gone clock window-gone empty 'C:\out\big' exit || return 1
  rm -f "$WINEPREFIX/drive_c/kv/Kovessa-big.exe"
  check "nothing left" test -z "$(listing "$WINEPREFIX/drive_c/out/big")"
}

cases=(seam keys_extract_keep overwrite_no_then_wipe cancel_and_again selector selector_unreadable
       delete_mode_waited_for rename_reports long_names_keep conflicts_then_wipe two_instances
       missing_block fallback_name no_block sample_and_open relative_directory outside_code_page
       rename_program_unwritable users_rename_files selector_answer_at_exit long_extraction
       temporary_name disk_full close_during_extraction end_session wineboot_end_session overwrite_escape
       two_instances_one_folder long_path wipe_leaves_no_plaintext large_wipe packed_with_record)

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
      # The times a case takes with the driver's step "clock".
      grep -a '^clock ' "$log" | tr -d '\r' | sed 's/^/        /' || true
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
