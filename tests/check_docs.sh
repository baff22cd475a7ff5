#!/bin/sh
# The real output in docs/sample must be what the program writes today.
#   check_docs.sh CALLERSCOPE EXAMPLES_DIR DOCS_DIR
set -eu
fresh=$(mktemp -d)
trap 'rm -rf "$fresh"' EXIT
status=0
"$(dirname "$0")/../tools/make_docs.sh" "$1" "$2" "$fresh" || status=$?
[ "$status" = 0 ] || exit "$status"
if ! diff -ru "$3" "$fresh"; then
  echo "docs/sample is stale: regenerate it with tools/make_docs.sh" >&2
  exit 1
fi
echo "docs/sample matches a fresh run"
