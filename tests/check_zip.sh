#!/bin/sh
# The Windows package: the zip holds the program, the README, the licence, the
# Windows manual as text with CR LF line ends, and the sample clsc.cfg in
# examples\ alone, where the search along PATH never finds it.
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

files=$(unzip -Z1 "$zip" | grep -v '/$' | sed "s|^$top/||" | sort | tr '\n' ' ')
expected='LICENSE.txt README.md callerscope.exe callerscope.txt examples/clsc.cfg '
[ "$files" = "$expected" ] || fail "the zip holds: $files; expected: $expected"

unzip -q "$zip" -d "$work/x"
cmp -s "$work/x/$top/examples/clsc.cfg" "$root/tools/sample/windows/clsc.cfg" ||
  fail "examples/clsc.cfg is not the Windows sample"
manual=$work/x/$top/callerscope.txt
! grep -q "$(printf '[^\r]$')" "$manual" || fail "callerscope.txt has lines without CR LF"
text=$(tr -s ' \r\n' '   ' <"$manual")
for word in 'split at semicolons' 'cd /d C:\BBS' 'Task Scheduler'; do
  printf '%s\n' "$text" | grep -qF -- "$word" || fail "callerscope.txt is no Windows manual: no $word"
done
for word in /usr/share/doc dpkg crontab; do
  ! printf '%s\n' "$text" | grep -qF -- "$word" || fail "callerscope.txt speaks of $word"
done
echo "the zip holds the Windows program, its manual and the sample in examples\\"
