# Shared by the end-to-end tests and the screenshot script (sourced, not run):
#   wine_session_start        starts Xvfb on a free display (DISPLAY is set)
#   wine_prefix_new LOCALE    makes a private prefix for LOCALE (WINEPREFIX, LANG, LC_ALL set)
#   wine_prefix_end           ends the prefix's wineserver and removes the prefix
#   wine_session_end          ends exactly the Xvfb that wine_session_start started
# Nothing here waits for fixed times alone: every wait polls with a limit.

wine_session_dir=$(mktemp -d)
xvfb_pid=""
kv_prefix=""

wine_session_start() {
  Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$wine_session_dir/display" >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 300); do
    [ -s "$wine_session_dir/display" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || { echo "Xvfb did not start" >&2; return 1; }
    sleep 0.1
  done
  [ -s "$wine_session_dir/display" ] || { echo "Xvfb gave no display" >&2; return 1; }
  export DISPLAY=":$(cat "$wine_session_dir/display")"
}

wine_session_end() {
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=""
  fi
  rm -rf "$wine_session_dir"
}

wine_prefix_new() {
  export LANG="$1" LC_ALL="$1"
  export WINEPREFIX
  WINEPREFIX=$(mktemp -d)
  kv_prefix=$WINEPREFIX
  export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  wineboot -i >/dev/null 2>&1
  local reg="$wine_session_dir/prefix.reg"
  { printf '\xff\xfe'; sed 's/$/\r/' "$(dirname "${BASH_SOURCE[0]}")/prefix.reg.txt" | iconv -f UTF-8 -t UTF-16LE; } >"$reg"
  wine regedit /S "$reg" >/dev/null 2>&1
  wineserver -w
}

wine_prefix_end() {
  # Only a prefix that wine_prefix_new made: never the user's own.
  [ -n "${kv_prefix:-}" ] || return 0
  WINEPREFIX=$kv_prefix wineserver -k 2>/dev/null || true
  WINEPREFIX=$kv_prefix wineserver -w 2>/dev/null || true
  rm -rf "$kv_prefix"
  kv_prefix=""
}
