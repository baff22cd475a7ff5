#!/bin/sh
# The Windows program started from a POSIX shell under Wine, with its standard
# error redirected by that shell onto USERS.BBS, USERSPB.BBS or clsc.cfg: Wine
# hands it a handle that tells the file index but not the volume, and the file
# must still be known for an input and keep its bytes.
#   check_wine_standard_error.sh PROGRAM.EXE SAMPLE_TOOL.EXE
# Exits 77 (skipped) where Wine is missing.
set -eu
program=${1:?usage: check_wine_standard_error.sh PROGRAM.EXE SAMPLE_TOOL.EXE}
tool=${2:?usage: check_wine_standard_error.sh PROGRAM.EXE SAMPLE_TOOL.EXE}
command -v wine >/dev/null 2>&1 || { echo "wine is not installed"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { printf '%s\n' "$*"; exit 1; }

board() {  # a fresh sample board in $work/board
  rm -rf "$work/board"
  mkdir -p "$work/board/txt"
  (cd "$work/board" && wine "$tool" --out . --users 40 --lists txt >/dev/null 2>&1) ||
    fail "the sample tool failed"
}

for redirect in '2>>USERS.BBS' '2<>USERS.BBS' '>>USERS.BBS 2>&1' '2>>USERSPB.BBS' \
  '2<>USERSPB.BBS' '2>>clsc.cfg'; do
  board
  file=$(printf '%s' "$redirect" | sed 's/^[^A-Za-z]*\([A-Za-z.]*\).*/\1/')
  before=$(cksum <"$work/board/$file")
  status=0
  (cd "$work/board" && eval "wine \"\$program\" $redirect") || status=$?
  [ "$status" = 0 ] || fail "$redirect: exit code $status"
  [ "$(cksum <"$work/board/$file")" = "$before" ] || fail "$redirect: $file was written"
  [ -s "$work/board/txt/ALLLINES.TXT" ] || fail "$redirect: no AllLines"
done

# A log that is no input gets the text.
board
(cd "$work/board" && wine "$program" 2>>cron.log) || fail "2>>cron.log: the run failed"
grep -q 'Session successfully completed' "$work/board/cron.log" || fail "2>>cron.log: no text"
echo "standard error on each input: nothing written"
