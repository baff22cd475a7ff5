#!/usr/bin/env bash
# Callerscope against the I/O floor, on sample boards of 800, 8,192 and 65,535 users.
#
#   bash bench/run.sh [--runs N] [--users "N1 N2 ..."] [--micro]
#
# Builds a release binary (-O2, no sanitizers) in build-bench, writes the sample
# boards (the tool's default profile: surname order, DateFormat "1", about a fifth
# of the users new; the largest once more in record order) and times, on each board, the whole callerscope process and
# the floor: one process that reads USERS.BBS and USERSPB.BBS once and writes as
# many bytes as the four lists hold into a fresh file. Each is the median of N runs
# (default 5) after one warm-up, headless: every run is started in a session of
# its own with no controlling terminal and standard error on /dev/null. Peak
# memory is the greatest resident set size of the timed callerscope runs.
# With --micro the Google Benchmark of the sort, one card and one line runs too.
#
# Environment: BENCH_BUILD (build directory), BENCH_DIR (where the boards go).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BENCH_BUILD:-$root/build-bench}
work=${BENCH_DIR:-${TMPDIR:-/tmp}/callerscope-bench}
runs=5
user_counts="800 8192 65535"
micro=0
while [[ $# -gt 0 ]]; do
  case "$1" in
    --runs) runs=$2; shift 2 ;;
    --users) user_counts=$2; shift 2 ;;
    --micro) micro=1; shift ;;
    *) echo "usage: bash bench/run.sh [--runs N] [--users \"N1 N2 ...\"] [--micro]" >&2; exit 2 ;;
  esac
done
if (( runs < 5 )); then
  echo "bench: at least 5 timed runs" >&2
  exit 2
fi

echo "Building the release binary in $build ..." >&2
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
  -DCALLERSCOPE_SANITIZE=OFF -DCALLERSCOPE_WERROR=OFF -DCALLERSCOPE_TESTS=OFF \
  -DCALLERSCOPE_BENCH=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target callerscope make_sample_board timed_run \
  $( ((micro)) && echo list_writers_bench) >/dev/null

rm -rf "$work"
mkdir -p "$work"
declare -A cs_time floor_time peak_kib list_bytes
# The largest board once more in record order (SortMode "1"): the main pass then
# reads the user files front to back.
largest=$(tr ' ' '\n' <<<"$user_counts" | sort -n | tail -1)
boards="$user_counts ${largest}r"
for n in $boards; do
  board=$work/board-$n
  mkdir -p "$board/lists" "$board/floor"
  if [[ $n == *r ]]; then
    "$build/make_sample_board" --out "$board" --lists "$board/lists" --users "${n%r}" --sort-mode 1
  else
    "$build/make_sample_board" --out "$board" --lists "$board/lists" --users "$n"
  fi
  # callerscope finds clsc.cfg in the current directory.
  read -r median _ _ rss < <(cd "$board" && "$build/timed_run" "$runs" "$build/callerscope")
  cs_time[$n]=$median
  peak_kib[$n]=$rss
  list_bytes[$n]=$(cat "$board"/lists/* | wc -c)
  read -r median _ _ _ < <(cd "$board" && "$build/timed_run" "$runs" sh -c \
    'cat USERS.BBS USERSPB.BBS >/dev/null; cat lists/* > floor/fresh')
  floor_time[$n]=$median
  if [[ $(wc -c <"$board/floor/fresh") -ne ${list_bytes[$n]} ]]; then
    echo "bench: the floor wrote the wrong number of bytes" >&2
    exit 1
  fi
done

echo
echo "Callerscope against the I/O floor (median of $runs runs after one warm-up, headless)"
printf '%-20s  %14s  %12s  %8s  %11s  %12s\n' users "callerscope s" "floor s" ratio "peak MiB" "list bytes"
for n in $boards; do
  label=$n
  [[ $n == *r ]] && label="${n%r} (record order)"
  awk -v n="$label" -v c="${cs_time[$n]}" -v f="${floor_time[$n]}" -v r="${peak_kib[$n]}" \
    -v b="${list_bytes[$n]}" \
    'BEGIN { printf "%-20s  %14.4f  %12.4f  %8.2f  %11.2f  %12d\n", n, c, f, c / f, r / 1024, b }'
done

# The growth from 8,192 to 65,535 users: n log n allows about 9.6; at most 10.
if [[ -n ${cs_time[8192]:-} && -n ${cs_time[65535]:-} ]]; then
  awk -v a="${cs_time[8192]}" -v b="${cs_time[65535]}" \
    'BEGIN { printf "\ngrowth 8192 -> 65535 users: %.2f (at most 10)\n", b / a }'
fi
if [[ -n ${cs_time[65535]:-} ]]; then
  awk -v c="${cs_time[65535]}" -v f="${floor_time[65535]}" -v r="${peak_kib[65535]}" \
    'BEGIN { printf "at 65535 users: ratio %.2f (at most 2.5), peak %.2f MiB (at most 16)\n",
             c / f, r / 1024 }'
fi

if ((micro)); then
  echo
  "$build/list_writers_bench" --benchmark_min_time=0.2
fi
