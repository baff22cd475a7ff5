#!/usr/bin/env bash
# Two callerscope binaries write the same lists, byte for byte: on every bench
# board (800, 8,192 and 65,535 users in surname order, 65,535 in record order),
# in both date formats, with the clock fixed by libfaketime so that the stamps
# and the new users agree. For a change that is to leave the lists alone (a
# speed-up), with the binary before it as BASE.
#
#   bash bench/same_lists.sh BASE NEW [--today YYYY-MM-DD]
#
# Environment: BENCH_BUILD (build directory, for make_sample_board), BENCH_DIR
# (where the boards go).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BENCH_BUILD:-$root/build-bench}
work=${BENCH_DIR:-$build/boards/same}
if [[ $# -lt 2 ]]; then
  echo "usage: bash bench/same_lists.sh BASE NEW [--today YYYY-MM-DD]" >&2
  exit 2
fi
base=$(realpath "$1")
new=$(realpath "$2")
today=2026-12-22
[[ ${3:-} == --today ]] && today=$4
faketime=$(find /usr/lib /usr/lib64 -name libfaketime.so.1 2>/dev/null | head -1)
if [[ -z $faketime ]]; then
  echo "bench: libfaketime is needed (apt-get install faketime)" >&2
  exit 2
fi
cmake --build "$build" -j8 --target make_sample_board >/dev/null

rm -rf "$work"
lists="ALLCARDS.TXT NEWCARDS.TXT ALLLINES.TXT NEWLINES.TXT"
compared=0
for board in 800 8192 65535 65535r; do
  users=${board%r}
  sort_mode=2
  [[ $board == *r ]] && sort_mode=1
  for date_format in 1 2; do
    dir=$work/$board-$date_format
    mkdir -p "$dir"
    "$build/make_sample_board" --out "$dir" --users "$users" --sort-mode "$sort_mode" \
      --date-format "$date_format" --today "$today" >/dev/null
    for binary in base new; do
      mkdir -p "$dir/$binary"
      program=$base
      [[ $binary == new ]] && program=$new
      # The lists go where clsc.cfg names them; each binary's are moved aside.
      (cd "$dir" && LD_PRELOAD=$faketime FAKETIME="@$today 10:30:00" FAKETIME_DONT_FAKE_MONOTONIC=1 \
        setsid "$program" --quiet </dev/null >/dev/null 2>&1)
      for l in $lists; do mv "$dir/$l" "$dir/$binary/$l"; done
    done
    for l in $lists; do
      if ! cmp "$dir/base/$l" "$dir/new/$l"; then
        echo "bench: $l differs on the board of $board users, date format $date_format" >&2
        exit 1
      fi
      compared=$((compared + 1))
    done
    printf '%-8s date format %s: %s\n' "$board" "$date_format" \
      "$(cd "$dir/new" && wc -c $lists | awk 'END { print $1 " bytes, the same" }')"
  done
done
echo "$compared lists compared byte for byte: the same (clock fixed at $today 10:30:00)"
