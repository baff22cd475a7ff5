#!/bin/sh
# The Windows package: the zip holds the program, the Windows README and the
# Windows manual as text with CR LF line ends, the licence, and the sample board
# in examples\, where the search along PATH never finds its clsc.cfg.
#   check_zip.sh BUILD_DIR SOURCE_DIR
# Exits 77 (skipped) where unzip is missing.
set -eu
build=${1:?usage: check_zip.sh BUILD_DIR SOURCE_DIR}
root=${2:?usage: check_zip.sh BUILD_DIR SOURCE_DIR}
command -v unzip >/dev/null 2>&1 || { echo "unzip is not installed"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { printf '%s\n' "$*"; exit 1; }

cpack --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack failed"; }
set -- "$work"/callerscope-*-win64.zip
[ -f "$1" ] || fail "no zip written"
zip=$1
top=$(basename "$zip" .zip)

files=$(unzip -Z1 "$zip" | grep -v '/$' | sed "s|^$top/||" | LC_ALL=C sort | tr '\n' ' ')
expected='LICENSE.txt README.txt callerscope.exe callerscope.txt examples/USERS.BBS examples/USERSPB.BBS examples/clsc.cfg '
[ "$files" = "$expected" ] || fail "the zip holds: $files; expected: $expected"

unzip -q "$zip" -d "$work/x"
for file in USERS.BBS USERSPB.BBS clsc.cfg; do
  cmp -s "$work/x/$top/examples/$file" "$root/examples/$file" || fail "examples/$file is not the sample board's"
done
# The manual and the README are written for Windows: CR LF line ends, its
# commands and paths, nothing of the Debian package or of cron.
for doc in callerscope.txt README.txt; do
  file=$work/x/$top/$doc
  ! grep -q -e "$(printf '[^\r]$')" -e '^$' "$file" || fail "$doc has lines without CR LF"
  [ "$(tail -c 2 "$file" | od -An -c | tr -d ' ')" = '\r\n' ] || fail "$doc does not end with CR LF"
  text=$(tr -s ' \r\n' '   ' <"$file")
  for word in 'cd /d C:\BBS' 'Task Scheduler' schtasks 'Reports and ideas'; do
    printf '%s\n' "$text" | grep -qF -- "$word" || fail "$doc is not written for Windows: no $word"
  done
  for word in /usr/share/doc /home/bbs dpkg apt-get crontab sudo; do
    ! printf '%s\n' "$text" | grep -qF -- "$word" || fail "$doc speaks of $word"
  done
done
printf '%s\n' "$(tr -s ' \r\n' '   ' <"$work/x/$top/callerscope.txt")" | grep -qF 'split at semicolons' ||
  fail "callerscope.txt is no Windows manual: no split at semicolons"
echo "the zip holds the Windows program, its README, its manual and the sample board in examples\\"
