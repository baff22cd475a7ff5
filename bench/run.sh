#!/usr/bin/env bash
# Callerscope against two I/O floors, on sample boards of 800, 8,192 and 65,535 users.
#
#   bash bench/run.sh [--runs N] [--users "N1 N2 ..."] [--cold] [--micro] [--against PATH]
#   taskset -c 0,1 bash bench/run.sh      # the same on two cores
#
# Builds a release binary (-O2, no sanitizers) in build-bench, writes the sample
# boards (the tool's default profile: surname order, DateFormat "1", about a fifth
# of the users new; the largest once more in record order) and times, on each
# board, these processes:
#   - callerscope itself, twice: the second run is its A/A pair, whose ratio to
#     the first shows how much noise the machine put into this run's figures;
#   - the sequential floor: one process that reads USERS.BBS and USERSPB.BBS once
#     and writes the four lists' bytes into a fresh file;
#   - the read-rule floor (read_rule_floor): the first pass over USERS.BBS, then
#     the run's own reads in its listing order (one pread per file per user, or one
#     per run of up to 64 consecutive records), the user files opened as the run
#     opens them, and the lists' exact byte counts stored into four 64 KiB buffers
#     and written, interleaved as the run writes them. Its plan comes from
#     floor_plan, which also checks that the lists hold what it composed;
#   - the same floor with --publish: each list written to a new file in its
#     directory, all flushed (fdatasync), then each renamed over its name, as a
#     run publishes its lists, and both once more with the flush left out of
#     both sides (the no_flush preload), so that a slow disk cannot hide the
#     program's own cost. Whether callerscope publishes is seen from its
#     lists' inode numbers across two runs; the summary holds it against the
#     floor that writes as it does;
#   - the publishing floor with --write-back too, which starts each new file's
#     write-back every 1 MiB written as a run does, so that its flush finds
#     little left: what the run's own I/O costs now, beside the floor above.
# The runs are paired (timed_run): each round runs every process once, in an
# order that rotates from round to round, and each ratio is the median of the
# per-round ratios, its interquartile range in brackets; times are medians. One
# warm-up of each comes first. Every run is headless: started in a session of its
# own with no controlling terminal and standard error on /dev/null.
#
# With --cold, each round also runs callerscope and a sequential read of both user
# files (cat) with the user files out of the page cache (fdatasync, then
# POSIX_FADV_DONTNEED, and mincore must find no page left, else the bench fails),
# as a nightly run meets them; it prints cold/warm and cold against the cold read.
# Peak memory is the greatest resident set size of the timed callerscope runs.
# With --against, another callerscope binary (an earlier build) runs in the same
# rounds, warm and, with --cold, cold: cs/base is the change a commit made, to be
# read beside the A/A line. With --micro the Google Benchmark of the sort, one
# card and one line runs too.
#
# Environment: BENCH_BUILD (build directory), BENCH_DIR (where the boards go, on
# a disk-backed file system: a tmpfs is refused).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BENCH_BUILD:-$root/build-bench}
work=${BENCH_DIR:-$build/boards/run}
runs=11
user_counts="800 8192 65535"
micro=0
cold=0
against=
while [[ $# -gt 0 ]]; do
  case "$1" in
    --runs) runs=$2; shift 2 ;;
    --users) user_counts=$2; shift 2 ;;
    --cold) cold=1; shift ;;
    --micro) micro=1; shift ;;
    --against) against=$(realpath "$2"); shift 2 ;;
    *) echo "usage: bash bench/run.sh [--runs N] [--users \"N1 N2 ...\"] [--cold] [--micro] [--against PATH]" >&2
       exit 2 ;;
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
  read_rule_floor no_flush $( ((micro)) && echo list_writers_bench) >/dev/null
# Preloaded into callerscope and the publishing floor alike: no flush on either side.
no_flush=$build/libno_flush.so

rm -rf "$work"
mkdir -p "$work"
fs=$(df -T "$work" | awk 'NR == 2 { print $2 }')
if [[ $fs == tmpfs || $fs == ramfs ]]; then
  echo "bench: $work is on $fs; give BENCH_DIR a disk-backed file system" >&2
  exit 2
fi
declare -A figures peak_kib list_bytes
publishes=0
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
  # callerscope finds clsc.cfg in the current directory; one run first for the plan,
  # and one more that shows whether a run replaces its lists or writes them in place.
  (cd "$board" && setsid "$build/callerscope" </dev/null >/dev/null 2>&1)
  inode=$(stat -c %i "$board/lists/ALLCARDS.TXT")
  (cd "$board" && setsid "$build/callerscope" </dev/null >/dev/null 2>&1)
  [[ $(stat -c %i "$board/lists/ALLCARDS.TXT") != "$inode" ]] && publishes=1
  "$build/floor_plan" "$board/clsc.cfg" "$board/floor/plan"
  commands=(cs "$build/callerscope" ::: cs2 "$build/callerscope"
    ::: seq sh -c 'cat USERS.BBS USERSPB.BBS >/dev/null; cat lists/* > floor/fresh'
    ::: rule "$build/read_rule_floor" floor/plan USERS.BBS USERSPB.BBS
    $(for l in $lists; do echo "floor/$l"; done)
    ::: pub "$build/read_rule_floor" --publish floor/plan USERS.BBS USERSPB.BBS
    $(for l in $lists; do echo "floor/$l"; done)
    ::: pubwb "$build/read_rule_floor" --publish --write-back floor/plan USERS.BBS USERSPB.BBS
    $(for l in $lists; do echo "floor/$l"; done)
    ::: csnf env LD_PRELOAD="$no_flush" "$build/callerscope"
    ::: pubnf env LD_PRELOAD="$no_flush" "$build/read_rule_floor" --publish floor/plan USERS.BBS
    USERSPB.BBS $(for l in $lists; do echo "floor/$l"; done))
  ratios=(--ratio cs/seq --ratio cs/rule --ratio cs/pub --ratio cs2/cs --ratio csnf/pubnf
    --ratio cs/pubwb)
  if [[ -n $against ]]; then
    commands+=(::: base "$against")
    ratios+=(--ratio cs/base)
  fi
  if ((cold)); then
    commands+=(::: cs@cold "$build/callerscope" ::: cat@cold cat USERS.BBS USERSPB.BBS)
    ratios+=(--ratio cs@cold/cs --ratio cs@cold/cat@cold --evict USERS.BBS --evict USERSPB.BBS)
    if [[ -n $against ]]; then
      commands+=(::: base@cold "$against")
      ratios+=(--ratio cs@cold/base@cold --ratio base@cold/base)
    fi
  fi
  while read -r kind a b c d e f g; do
    if [[ $kind == time ]]; then
      figures[$n,$a]=$b
      [[ $a == cs ]] && peak_kib[$n]=$g
    else
      figures[$n,$a/$b]="$c $d $e"
    fi
  done < <(cd "$board" && "$build/timed_run" "${ratios[@]}" "$runs" "${commands[@]}")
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

label() { if [[ $1 == *r ]]; then echo "${1%r} (record order)"; else echo "$1"; fi; }
# A ratio as "median [q1 q3]".
ratio() { awk -v r="$1" 'BEGIN { split(r, v, " "); printf "%.3f [%.3f %.3f]", v[1], v[2], v[3] }'; }

echo
echo "Callerscope against the I/O floors, warm ($runs paired rounds after one warm-up, headless;"
echo "ratios: median of the per-round ratios [interquartile range]; A/A: callerscope against itself;"
echo "lists on $fs; $(uptime | sed 's/.*load/load/'))"
printf '%-20s  %8s  %8s  %9s  %9s  %-21s  %-21s  %-21s  %-21s  %8s  %10s\n' users "cs s" \
  "seq. s" "rule s" "publish s" "cs/seq" "cs/rule" "cs/publish" "A/A" "peak MiB" "list bytes"
for n in $boards; do
  printf '%-20s  %8.4f  %8.4f  %9.4f  %9.4f  %-21s  %-21s  %-21s  %-21s  %8.2f  %10d\n' \
    "$(label "$n")" "${figures[$n,cs]}" "${figures[$n,seq]}" "${figures[$n,rule]}" \
    "${figures[$n,pub]}" "$(ratio "${figures[$n,cs/seq]}")" "$(ratio "${figures[$n,cs/rule]}")" \
    "$(ratio "${figures[$n,cs/pub]}")" "$(ratio "${figures[$n,cs2/cs]}")" \
    "$(awk -v k="${peak_kib[$n]}" 'BEGIN { print k / 1024 }')" "${list_bytes[$n]}"
done
if ((publishes)); then
  echo "callerscope replaces its lists: it is held against the publishing floor"
  echo "with the flush left out of both sides (no_flush preload): cs/publish"
  for n in $boards; do
    printf '  %-20s  %-21s  (floor %.4f s with the flush, %.4f s without)\n' "$(label "$n")" \
      "$(ratio "${figures[$n,csnf/pubnf]}")" "${figures[$n,pub]}" "${figures[$n,pubnf]}"
  done
  echo "against the publishing floor that starts its write-back as the run does: cs/publish+wb"
  for n in $boards; do
    printf '  %-20s  %-21s  (floor %.4f s)\n' "$(label "$n")" "$(ratio "${figures[$n,cs/pubwb]}")" \
      "${figures[$n,pubwb]}"
  done
else
  echo "callerscope writes its lists in place: it is held against the floor that does"
fi

if ((cold)); then
  echo
  echo "Cold: the user files out of the page cache before each such run"
  printf '%-20s  %8s  %8s  %-21s  %10s  %-21s\n' users "cold s" "warm s" "cold/warm" \
    "cold cat s" "cold/cold cat"
  for n in $boards; do
    printf '%-20s  %8.4f  %8.4f  %-21s  %10.4f  %-21s\n' "$(label "$n")" \
      "${figures[$n,cs@cold]}" "${figures[$n,cs]}" "$(ratio "${figures[$n,cs@cold/cs]}")" \
      "${figures[$n,cat@cold]}" "$(ratio "${figures[$n,cs@cold/cat@cold]}")"
  done
fi

if [[ -n $against ]]; then
  echo
  echo "Against $against, in the same rounds"
  printf '%-20s  %8s  %8s  %-21s  %-21s' users "cs s" "base s" "cs/base" "A/A"
  ((cold)) && printf '  %-21s  %-21s' "cold cs/base" "base cold/warm"
  echo
  for n in $boards; do
    printf '%-20s  %8.4f  %8.4f  %-21s  %-21s' "$(label "$n")" "${figures[$n,cs]}" \
      "${figures[$n,base]}" "$(ratio "${figures[$n,cs/base]}")" "$(ratio "${figures[$n,cs2/cs]}")"
    ((cold)) && printf '  %-21s  %-21s' "$(ratio "${figures[$n,cs@cold/base@cold]}")" \
      "$(ratio "${figures[$n,base@cold/base]}")"
    echo
  done
fi

if [[ -n ${figures[8192,cs]:-} && -n ${figures[65535,cs]:-} ]]; then
  awk -v a="${figures[8192,cs]}" -v b="${figures[65535,cs]}" \
    'BEGIN { printf "\ngrowth 8192 -> 65535 users: %.2f (8.00 is linear)\n", b / a }'
fi
if [[ -n ${figures[65535,cs]:-} ]]; then
  floor=rule
  ((publishes)) && floor=pub
  read -r surname _ _ <<<"${figures[65535,cs/$floor]}"
  read -r record _ _ <<<"${figures[65535r,cs/$floor]}"
  awk -v s="$surname" -v r="$record" -v k="${peak_kib[65535]}" -v f="$floor" \
    'BEGIN { printf "at 65535 users: %.3f (surname order, at most 1.15) and %.3f (record order, at most 1.2) x the read-rule floor (%s), peak %.2f MiB (at most 16)\n",
             s, r, f == "pub" ? "publishing" : "in place", k / 1024 }'
  if ((publishes)); then
    read -r surname _ _ <<<"${figures[65535,cs/pubwb]}"
    read -r record _ _ <<<"${figures[65535r,cs/pubwb]}"
    awk -v s="$surname" -v r="$record" \
      'BEGIN { printf "at 65535 users: %.3f (surname order) and %.3f (record order) x the publishing floor that starts its write-back as the run does\n", s, r }'
  fi
  if ((cold)); then
    read -r c _ _ <<<"${figures[65535,cs@cold/cs]}"
    awk -v c="$c" 'BEGIN { printf "at 65535 users in surname order: cold %.3f x warm (at most 1.15)\n", c }'
  fi
fi

if ((micro)); then
  echo
  "$build/list_writers_bench" --benchmark_min_time=0.2
fi
