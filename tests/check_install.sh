#!/bin/sh
# cmake --install puts the program in bin/, its compressed manual page in
# share/man/man1/, the compressed README, the copyright and the sample board
# (examples/) in share/doc/callerscope/.
#   check_install.sh BUILD_DIR
set -eu
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$1" --prefix "$prefix" >/dev/null
for file in bin/callerscope share/man/man1/callerscope.1.gz share/doc/callerscope/README.md.gz \
  share/doc/callerscope/copyright share/doc/callerscope/examples/clsc.cfg \
  share/doc/callerscope/examples/USERS.BBS share/doc/callerscope/examples/USERSPB.BBS; do
  test -f "$prefix/$file" || { echo "$file missing"; exit 1; }
done
test -x "$prefix/bin/callerscope" || { echo "bin/callerscope is not executable"; exit 1; }
. "$(dirname "$0")/target.sh"
use_build_emulator "$1"
version=$(run_target "$prefix/bin/callerscope" --version | head -n 1)
[ "$version" = "callerscope 1.0" ] || { echo "installed program says: $version"; exit 1; }
echo "installed layout is right"
