#!/usr/bin/env bash
# Builds Callerscope and runs it on a copy of the sample board (examples/) in a
# scratch directory, as a sysop would: from the directory that holds clsc.cfg.
#   tools/demo.sh [--preset PRESET] [SCRATCH_DIR]
# With --preset, the program of that build preset (a cross build such as arm64 or
# i386, in build-PRESET), run through its emulator where it has one.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
preset=
if [ "${1:-}" = --preset ]; then
  preset=${2:?--preset needs a preset}
  shift 2
fi
scratch=${1:-$root/demo}

if [ -n "$preset" ]; then
  build=$root/build-$preset
  (cd "$root" && cmake --preset "$preset" >/dev/null &&
    cmake --build --preset "$preset" --target callerscope >/dev/null)
else
  build=$root/build-demo
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCALLERSCOPE_TESTS=OFF >/dev/null
  cmake --build "$build" --target callerscope >/dev/null
fi
. "$root/tests/target.sh"
use_build_emulator "$build"

rm -rf "$scratch"
mkdir -p "$scratch"
scratch=$(cd "$scratch" && pwd)
cp "$root"/examples/USERS.BBS "$root"/examples/USERSPB.BBS "$root"/examples/clsc.cfg "$scratch"
cd "$scratch"
status=0
run_target "$build/callerscope" || status=$?
echo
echo "Callerscope ended with exit code $status. The sample board and clsc.cfg are in $scratch;"
echo "the four lists (code page 437) are:"
ls -l "$scratch"/*.TXT
echo "Read one as UTF-8 with: iconv -f CP437 -t UTF-8 $scratch/ALLCARDS.TXT | less"
exit "$status"
