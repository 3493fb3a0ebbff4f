#!/bin/sh
# in_tmux_test.sh PROGRAM FILTER [PROGRAM FILTER]...: each test program (its
# cases FILTER) run from inside a tmux server, as a developer runs the
# tests in their own, with a GNU screen's STY, an outer ringbox's
# RINGBOX_TSR and XDG directories of the caller set as well: each passes,
# the server's root key table is as before, and the programs leave no file
# in their TMPDIR.
set -u
command -v tmux >/dev/null || { echo "tmux is not installed: nothing to check"; exit 0; }
dir=${TMPDIR:-/tmp}/in_tmux.$$
mkdir -p "$dir/tmp" "$dir/xdg"
sock=$dir/tmux.sock
server() { tmux -S "$sock" -f /dev/null "$@"; }
cleanup() {
  server kill-server 2>/dev/null
  rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 1' HUP INT TERM
server new-session -d -s callers -x 100 -y 30 sh || { echo "no tmux server"; exit 1; }
keys_before=$(server list-keys -T root)
failed=0

n=0
while [ $# -ge 2 ]; do
  n=$((n + 1))
  program=$1 filter=$2
  shift 2
  server new-window -d -t callers "env STY=4242.pts-0.callers RINGBOX_TSR=@ringbox-caller XDG_RUNTIME_DIR='$dir/xdg' \
    XDG_DATA_HOME='$dir/xdg' TMPDIR='$dir/tmp' '$program' --gtest_filter='$filter' >'$dir/out.$n' 2>&1; \
    echo \$? >'$dir/status.$n'"
  waited=0
  while [ ! -s "$dir/status.$n" ]; do
    if [ $waited -ge 2400 ]; then
      echo "$program ($filter) did not end within 240 s inside tmux; its output so far:"
      cat "$dir/out.$n"
      exit 1
    fi
    sleep 0.1
    waited=$((waited + 1))
  done
  status=$(cat "$dir/status.$n")
  if [ "$status" != 0 ]; then
    echo "$program ($filter) failed inside tmux (status $status):"
    grep -E "Failure|FAILED|Expected|Actual|Which is" "$dir/out.$n" | head -n 40
    failed=1
  else
    echo "$program ($filter): $(grep -E '^\[  PASSED  \]' "$dir/out.$n")"
  fi
done

keys_after=$(server list-keys -T root)
if [ "$keys_before" != "$keys_after" ]; then
  echo "the tests changed the caller's tmux root key table:"
  echo "$keys_after" | grep -vxF "$keys_before"
  failed=1
fi
left=$(find "$dir/tmp" ! -type d)
if [ -n "$left" ]; then
  echo "the tests left files in their TMPDIR:"
  echo "$left" | head -n 20
  failed=1
fi
exit $failed
