#!/bin/sh
# The tree is formatted as .clang-format says. Exits 77 (skipped) without clang-format.
#   check_format.sh SOURCE_DIR
cd "${1:?usage: check_format.sh SOURCE_DIR}" || exit 1
command -v clang-format >/dev/null || { echo "clang-format is missing"; exit 77; }
files=$(find app console lists platform testing userbase tests tools bench fuzz -name '*.cc' -o -name '*.h' 2>/dev/null)
status=0
for f in $files; do
  clang-format --dry-run -Werror "$f" 2>/dev/null || { echo "not formatted: $f"; status=1; }
done
[ "$status" = 0 ] && echo "every source is formatted"
exit "$status"
