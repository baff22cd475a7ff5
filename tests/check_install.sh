#!/bin/sh
# cmake --install puts the program in bin/ and its manual page in share/man/man1/.
#   check_install.sh BUILD_DIR
set -eu
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$1" --prefix "$prefix" >/dev/null
test -x "$prefix/bin/callerscope" || { echo "bin/callerscope missing"; exit 1; }
test -f "$prefix/share/man/man1/callerscope.1" || { echo "man page missing"; exit 1; }
version=$("$prefix/bin/callerscope" --version | head -n 1)
[ "$version" = "callerscope 1.0" ] || { echo "installed program says: $version"; exit 1; }
echo "installed layout is right"
