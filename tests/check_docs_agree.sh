#!/bin/sh
# The READMEs and the manual page keep up with the program: every option --help
# names is described in each, and each README has the section the final panel
# sends the sysop to.
#   check_docs_agree.sh CALLERSCOPE SOURCE_DIR
set -eu
program=${1:?usage: check_docs_agree.sh CALLERSCOPE SOURCE_DIR}
root=${2:?usage: check_docs_agree.sh CALLERSCOPE SOURCE_DIR}
status=0
. "$(dirname "$0")/target.sh"

options=$(run_target "$program" --help | grep -oE -- '--[a-z]+' | sort -u)
[ -n "$options" ] || { echo "--help names no option"; exit 1; }
page=$(sed 's/\\-/-/g' "$root/docs/callerscope.1")
for option in $options; do
  grep -qF -- "\`$option\`" "$root/README.md" || { echo "README lacks $option"; status=1; }
  printf '%s\n' "$page" | grep -qF -- "$option" || { echo "manual page lacks $option"; status=1; }
  grep -qF -- "callerscope $option" "$root/packaging/windows/README.txt" ||
    { echo "the Windows README lacks $option"; status=1; }
done

# The card and the user lines the README shows are lines of the sample board's
# real lists (docs/sample, which DocsUpToDate keeps up to date).
shown=$(grep -e '^    ┌' -e '^    │' -e '^    ├' -e '^    └' -e '^    .* KBs$' "$root/README.md" | sed 's/^    //')
[ -n "$shown" ] || { echo "the README shows no card and no user line"; status=1; }
printf '%s\n' "$shown" | while IFS= read -r line; do
  grep -qxF -- "$line" "$root/docs/sample/ALLCARDS.txt" "$root/docs/sample/ALLLINES.txt" ||
    { echo "the README shows a line no sample list holds: $line"; exit 1; }
done || status=1

# docs/sample/final-screen.txt is the real final screen (DocsUpToDate sees to that).
row=$(grep -oE '[A-Z][A-Za-z ]*: see the README' "$root/docs/sample/final-screen.txt") ||
  { echo "the final panel points to no section of the README"; exit 1; }
section=${row%: see the README}
grep -qx "## $section" "$root/README.md" ||
  { echo "the final panel points to \"$section\", which the README lacks"; status=1; }
grep -A1 -x "$section" "$root/packaging/windows/README.txt" | grep -qx -- '-*' ||
  { echo "the final panel points to \"$section\", which the Windows README lacks"; status=1; }

[ "$status" = 0 ] && echo "the READMEs and the manual page agree with the program"
exit "$status"
