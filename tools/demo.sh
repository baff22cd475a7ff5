#!/usr/bin/env bash
# Builds Callerscope and runs it on a copy of the sample board (examples/) in a
# scratch directory, as a sysop would: from the directory that holds clsc.cfg.
#   tools/demo.sh [SCRATCH_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
scratch=${1:-$root/demo}

cmake -S "$root" -B "$root/build-demo" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCALLERSCOPE_TESTS=OFF >/dev/null
cmake --build "$root/build-demo" --target callerscope >/dev/null

rm -rf "$scratch"
mkdir -p "$scratch"
scratch=$(cd "$scratch" && pwd)
cp "$root"/examples/USERS.BBS "$root"/examples/USERSPB.BBS "$root"/examples/clsc.cfg "$scratch"
cd "$scratch"
status=0
"$root/build-demo/callerscope" || status=$?
echo
echo "Callerscope ended with exit code $status. The sample board and clsc.cfg are in $scratch;"
echo "the four lists (code page 437) are:"
ls -l "$scratch"/*.TXT
echo "Read one as UTF-8 with: iconv -f CP437 -t UTF-8 $scratch/ALLCARDS.TXT | less"
exit "$status"
