#!/usr/bin/env bash
# Builds Callerscope, writes the sample board into a scratch directory and runs
# Callerscope there, as a sysop would: from the directory that holds clsc.cfg.
#   tools/demo.sh [SCRATCH_DIR] [USERS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
scratch=${1:-$root/demo}
users=${2:-40}

cmake -S "$root" -B "$root/build-demo" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCALLERSCOPE_TESTS=OFF >/dev/null
cmake --build "$root/build-demo" -j"$(nproc)" --target callerscope make_sample_board >/dev/null

rm -rf "$scratch"
mkdir -p "$scratch/lists"
scratch=$(cd "$scratch" && pwd)
"$root/build-demo/make_sample_board" --out "$scratch" --lists "$scratch/lists" --users "$users" \
  --today "$(date +%Y-%m-%d)"
cd "$scratch"
status=0
"$root/build-demo/callerscope" || status=$?
echo
echo "Callerscope ended with exit code $status. The sample board and clsc.cfg are in $scratch;"
echo "the four lists (code page 437) are:"
ls -l "$scratch"/lists/*.TXT
echo "Read one as UTF-8 with: iconv -f CP437 -t UTF-8 $scratch/lists/ALLCARDS.TXT | less"
exit "$status"
