#!/usr/bin/env bash
# Builds Callerscope, writes the sample board into a scratch directory and runs
# Callerscope there, as a sysop would: from the directory that holds clsc.cfg.
#   tools/demo.sh [--preset PRESET] [SCRATCH_DIR] [USERS]
# With --preset, the programs of that build preset (a cross build such as arm64 or
# i386, in build-PRESET), run through its emulator where it has one.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
preset=
if [ "${1:-}" = --preset ]; then
  preset=${2:?--preset needs a preset}
  shift 2
fi
scratch=${1:-$root/demo}
users=${2:-40}

if [ -n "$preset" ]; then
  build=$root/build-$preset
  (cd "$root" && cmake --preset "$preset" >/dev/null &&
    cmake --build --preset "$preset" -j"$(nproc)" --target callerscope make_sample_board >/dev/null)
else
  build=$root/build-demo
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCALLERSCOPE_TESTS=OFF >/dev/null
  cmake --build "$build" -j"$(nproc)" --target callerscope make_sample_board >/dev/null
fi
. "$root/tests/target.sh"
use_build_emulator "$build"

rm -rf "$scratch"
mkdir -p "$scratch/lists"
scratch=$(cd "$scratch" && pwd)
run_target "$build/make_sample_board" --out "$scratch" --lists "$scratch/lists" --users "$users" \
  --today "$(date +%Y-%m-%d)"
cd "$scratch"
status=0
run_target "$build/callerscope" || status=$?
echo
echo "Callerscope ended with exit code $status. The sample board and clsc.cfg are in $scratch;"
echo "the four lists (code page 437) are:"
ls -l "$scratch"/lists/*.TXT
echo "Read one as UTF-8 with: iconv -f CP437 -t UTF-8 $scratch/lists/ALLCARDS.TXT | less"
exit "$status"
