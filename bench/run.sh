#!/usr/bin/env bash
# Callerscope against two I/O floors, on sample boards of 800, 8,192 and 65,535 users.
#
#   bash bench/run.sh [--runs N] [--users "N1 N2 ..."] [--micro]
#   taskset -c 0,1 bash bench/run.sh      # the same on two cores
#
# Builds a release binary (-O2, no sanitizers) in build-bench, writes the sample
# boards (the tool's default profile: surname order, DateFormat "1", about a fifth
# of the users new; the largest once more in record order) and times, on each
# board, three processes:
#   - callerscope itself;
#   - the sequential floor: one process that reads USERS.BBS and USERSPB.BBS once
#     and writes as many bytes as the four lists hold into a fresh file;
#   - the read-rule floor (read_rule_floor): the first pass over USERS.BBS, then
#     the run's own reads in its listing order (one pread per file per user, or one
#     per run of up to 64 consecutive records) and the lists' exact byte counts
#     through four 64 KiB buffers, interleaved as the run writes them. Its plan
#     comes from floor_plan, which also checks that the lists hold what it composed.
# Each time is the median of N rounds (default 5) after one warm-up of each; a
# round runs the three one after the other, headless: every run is started in a
# session of its own with no controlling terminal and standard error on /dev/null.
# Peak memory is the greatest resident set size of the timed callerscope runs.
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
cmake --build "$build" -j8 --target callerscope make_sample_board timed_run floor_plan \
  read_rule_floor $( ((micro)) && echo list_writers_bench) >/dev/null

rm -rf "$work"
mkdir -p "$work"
declare -A cs_time seq_time rule_time peak_kib list_bytes
# The largest board once more in record order (SortMode "1"): the main pass then
# reads the user files front to back.
largest=$(tr ' ' '\n' <<<"$user_counts" | sort -n | tail -1)
boards="$user_counts ${largest}r"
lists="ALLCARDS.TXT NEWCARDS.TXT ALLLINES.TXT NEWLINES.TXT"
for n in $boards; do
  board=$work/board-$n
  mkdir -p "$board/lists" "$board/floor"
  if [[ $n == *r ]]; then
    "$build/make_sample_board" --out "$board" --lists "$board/lists" --users "${n%r}" --sort-mode 1
  else
    "$build/make_sample_board" --out "$board" --lists "$board/lists" --users "$n"
  fi
  # callerscope finds clsc.cfg in the current directory; one run first for the plan.
  (cd "$board" && setsid "$build/callerscope" </dev/null >/dev/null 2>&1)
  "$build/floor_plan" "$board/clsc.cfg" "$board/floor/plan"
  { read -r cs_median _ _ rss; read -r seq_median _ _ _; read -r rule_median _ _ _; } < <(
    cd "$board" && "$build/timed_run" "$runs" "$build/callerscope" \
      ::: sh -c 'cat USERS.BBS USERSPB.BBS >/dev/null; cat lists/* > floor/fresh' \
      ::: "$build/read_rule_floor" floor/plan USERS.BBS USERSPB.BBS \
          $(for l in $lists; do echo "floor/$l"; done))
  cs_time[$n]=$cs_median
  seq_time[$n]=$seq_median
  rule_time[$n]=$rule_median
  peak_kib[$n]=$rss
  list_bytes[$n]=$(cat "$board"/lists/* | wc -c)
  if [[ $(wc -c <"$board/floor/fresh") -ne ${list_bytes[$n]} ]]; then
    echo "bench: the sequential floor wrote the wrong number of bytes" >&2
    exit 1
  fi
  for l in $lists; do
    if [[ $(wc -c <"$board/floor/$l") -ne $(wc -c <"$board/lists/$l") ]]; then
      echo "bench: the read-rule floor wrote the wrong number of bytes to $l" >&2
      exit 1
    fi
  done
done

echo
echo "Callerscope against the I/O floors (median of $runs rounds after one warm-up, headless)"
printf '%-20s  %13s  %9s  %10s  %8s  %9s  %9s  %12s\n' users "callerscope s" "seq. s" \
  "read-rule s" "cs/seq" "cs/rule" "peak MiB" "list bytes"
for n in $boards; do
  label=$n
  [[ $n == *r ]] && label="${n%r} (record order)"
  awk -v n="$label" -v c="${cs_time[$n]}" -v s="${seq_time[$n]}" -v f="${rule_time[$n]}" \
    -v r="${peak_kib[$n]}" -v b="${list_bytes[$n]}" \
    'BEGIN { printf "%-20s  %13.4f  %9.4f  %10.4f  %8.2f  %9.2f  %9.2f  %12d\n",
             n, c, s, f, c / s, c / f, r / 1024, b }'
done

if [[ -n ${cs_time[8192]:-} && -n ${cs_time[65535]:-} ]]; then
  awk -v a="${cs_time[8192]}" -v b="${cs_time[65535]}" \
    'BEGIN { printf "\ngrowth 8192 -> 65535 users: %.2f\n", b / a }'
fi
if [[ -n ${cs_time[65535]:-} ]]; then
  awk -v c="${cs_time[65535]}" -v f="${rule_time[65535]}" -v r="${peak_kib[65535]}" \
    'BEGIN { printf "at 65535 users: %.2f x the read-rule floor (at most 1.2), peak %.2f MiB (at most 16)\n",
             c / f, r / 1024 }'
fi

if ((micro)); then
  echo
  "$build/list_writers_bench" --benchmark_min_time=0.2
fi
