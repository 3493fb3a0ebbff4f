#!/bin/sh
# tmpclean.sh DIR: after the tests, ends what they left running under DIR
# (their TMPDIR and TMUX_TMPDIR: tmux servers, and programs run from
# there) and removes it: a test killed by ctest's timeout had no time to.
# Fails, naming them, when the tests left processes, tmux servers or
# files behind.
dir=$1
[ -d "$dir" ] || exit 0
left=""
# A tmux server whose socket lies there, with everything in its panes.
for sock in $(find "$dir" -type s 2>/dev/null); do
  if tmux -S "$sock" list-sessions >/dev/null 2>&1; then
    left="$left
tmux server $sock"
  fi
  tmux -S "$sock" kill-server 2>/dev/null
done
# A program run from there: the copies of the programs the tests make.
for link in $(find /proc -mindepth 2 -maxdepth 2 -name exe -lname "$dir/*" 2>/dev/null); do
  p=${link%/*}
  pid=${p#/proc/}
  [ "$pid" = $$ ] && continue
  left="$left
process $pid ($(tr '\0' ' ' <"$p/cmdline" 2>/dev/null | cut -c1-100))"
  kill -9 "$pid" 2>/dev/null
done
files=$(find "$dir" ! -type d 2>/dev/null | head -n 20)
[ -n "$files" ] && left="$left
$files"
rm -rf "$dir"
if [ -n "$left" ]; then
  echo "the tests left behind:$left"
  exit 1
fi
echo "nothing left behind in $dir"
