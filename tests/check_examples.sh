#!/bin/sh
# The sample board in examples/ is what tools/make_examples.sh writes today.
#   check_examples.sh MAKE_SAMPLE_BOARD EXAMPLES_DIR
set -eu
fresh=$(mktemp -d)
trap 'rm -rf "$fresh"' EXIT
sh "$(dirname "$0")/../tools/make_examples.sh" "$1" "$fresh"
status=0
for file in USERS.BBS USERSPB.BBS clsc.cfg; do
  cmp "$2/$file" "$fresh/$file" || status=1
done
[ "$(LC_ALL=C ls "$fresh")" = "$(printf 'USERS.BBS\nUSERSPB.BBS\nclsc.cfg')" ] || { echo "make_examples.sh wrote: $(ls "$fresh")"; status=1; }
[ "$status" = 0 ] || { echo "examples/ is stale: regenerate it with tools/make_examples.sh" >&2; exit 1; }
echo "examples/ is what tools/make_examples.sh writes"
