#!/usr/bin/env bash
# Callerscope on a terminal against the same run with --quiet on that terminal,
# on sample boards of 65,535 users in surname order and in record order.
#
#   bash bench/terminal.sh [--runs N] [--users N] [--binary PATH] [--against PATH]
#   taskset -c 0,1 bash bench/terminal.sh      # the same on two cores
#
# Builds the release binary as bench/run.sh does (unless --binary names one).
# For each board a detached tmux pane of 80 x 25 (a server of its own) runs
# timed_run, whose rounds are paired as in bench/run.sh (one warm-up of each, the
# order rotating, each ratio the median of the per-round ratios with its
# interquartile range). Every run has the pane's terminal as its standard error
# and standard output on /dev/null:
#   tty     the run, drawing its screen;
#   tty2    the same once more: its ratio to tty is the A/A line, the noise;
#   quiet   the same with --quiet, which shows nothing;
#   base    with --against, that binary's run, drawing its screen.
# It also prints the terminal's own CPU time per drawing run (the tmux server's
# user and system time over the timed rounds), and, from one more run of each
# binary, the writes to the terminal and the bytes they carry (perf's tracepoint
# of write(2); n/a without perf); after that run the pane's screen (cells and
# colours) is kept, and with --against the two binaries' final screens must be
# the same. The terminal run is to take at
# most 1.1 times the quiet run.
#
# Environment: BENCH_BUILD (build directory), BENCH_DIR (where the boards go, on
# a disk-backed file system: a tmpfs is refused).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BENCH_BUILD:-$root/build-bench}
work=${BENCH_DIR:-$build/boards/terminal}
runs=11
users=65535
binary=
against=
while [[ $# -gt 0 ]]; do
  case "$1" in
    --runs) runs=$2; shift 2 ;;
    --users) users=$2; shift 2 ;;
    --binary) binary=$2; shift 2 ;;
    --against) against=$(realpath "$2"); shift 2 ;;
    *) echo "usage: bash bench/terminal.sh [--runs N] [--users N] [--binary PATH] [--against PATH]" >&2
       exit 2 ;;
  esac
done
command -v tmux >/dev/null || { echo "bench: tmux is needed" >&2; exit 2; }
if (( runs < 5 )); then
  echo "bench: at least 5 timed runs" >&2
  exit 2
fi

echo "Building the release binary in $build ..." >&2
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
  -DCALLERSCOPE_SANITIZE=OFF -DCALLERSCOPE_WERROR=OFF -DCALLERSCOPE_TESTS=OFF \
  -DCALLERSCOPE_BENCH=ON >/dev/null
cmake --build "$build" -j8 --target callerscope make_sample_board timed_run >/dev/null
binary=$(realpath "${binary:-$build/callerscope}")

rm -rf "$work"
mkdir -p "$work"
fs=$(df -T "$work" | awk 'NR == 2 { print $2 }')
if [[ $fs == tmpfs || $fs == ramfs ]]; then
  echo "bench: $work is on $fs; give BENCH_DIR a disk-backed file system" >&2
  exit 2
fi

cat >"$work/tmux.conf" <<'EOF'
set -g status off
set -g default-size 80x25
EOF
# User and system ticks of a process; its name in brackets may hold blanks ("tmux: server").
cpu_of() { sed 's/.*) //' "/proc/$1/stat" | awk '{ print $12 + $13 }'; }
# A ratio as "median [q1 q3]".
ratio() { awk -v r="$1" 'BEGIN { split(r, v, " "); printf "%.3f [%.3f %.3f]", v[1], v[2], v[3] }'; }

# Runs `script` in a fresh pane of a tmux server of its own, waits until it
# touches `done`, leaves the server's CPU seconds in $pane_cpu and the screen's
# cells and colours in `capture`.
pane_cpu=0
in_pane() {
  local script=$1 done=$2 capture=$3
  local tmux_cmd=(tmux -S "$work/tmux.sock" -f "$work/tmux.conf")
  "${tmux_cmd[@]}" new-session -d -x 80 -y 25 "sh '$script'"
  local server before after
  server=$("${tmux_cmd[@]}" display-message -p '#{pid}')
  before=$(cpu_of "$server")
  until [[ -e $done ]]; do sleep 0.1; done
  after=$(cpu_of "$server")
  pane_cpu=$(awk -v a="$before" -v b="$after" -v hz="$(getconf CLK_TCK)" 'BEGIN { print (b - a) / hz }')
  "${tmux_cmd[@]}" capture-pane -p -e >"$capture"
  "${tmux_cmd[@]}" kill-server
}

declare -A figures writes bytes
orders="surname record"
for order in $orders; do
  board=$work/board-$order
  mkdir -p "$board/lists"
  "$build/make_sample_board" --out "$board" --lists "$board/lists" --users "$users" \
    $([[ $order == record ]] && echo --sort-mode 1)

  commands=(tty@tty "$binary" ::: tty2@tty "$binary" ::: quiet@tty "$binary" --quiet)
  ratios=(--ratio tty@tty/quiet@tty --ratio tty2@tty/tty@tty)
  if [[ -n $against ]]; then
    commands+=(::: base@tty "$against")
    ratios+=(--ratio tty@tty/base@tty)
  fi
  cat >"$work/pane.sh" <<EOF
cd '$board'
'$build/timed_run' ${ratios[*]} $runs ${commands[*]} >'$work/times'
echo \$? >'$work/times.rc'
touch '$work/times.done'
exec sleep 600
EOF
  rm -f "$work/times.done"
  in_pane "$work/pane.sh" "$work/times.done" "$work/screen-timed-$order"
  if [[ $(cat "$work/times.rc") != 0 ]]; then
    cat "$work/screen-timed-$order" >&2  # timed_run's complaint is on the pane
    exit 1
  fi
  # The drawing runs: a warm-up and the rounds of tty, tty2 (and base).
  drawing=$(( (runs + 1) * (${#ratios[@]} / 2) ))
  figures[$order,cpu]=$(awk -v c="$pane_cpu" -v n="$drawing" 'BEGIN { print c / n }')
  while read -r kind a b c d e f g; do
    if [[ $kind == time ]]; then
      figures[$order,${a%@tty}]=$b
    else
      figures[$order,${a%@tty}/${b%@tty}]="$c $d $e"
    fi
  done <"$work/times"

  # The console's writes to the terminal (standard error) in one more run of each
  # binary, and the bytes they carried, counted by the kernel's tracepoint: a
  # tracer that stops the run at each system call would slow it, and the
  # terminal is updated by the clock.
  for label in tty $([[ -n $against ]] && echo base); do
    program=$binary
    [[ $label == base ]] && program=$against
    cat >"$work/count.sh" <<EOF
cd '$board'
perf record -q -e syscalls:sys_enter_write --filter 'fd == 2' -o '$work/perf.data' \\
  -- '$program' >/dev/null || '$program' >/dev/null
touch '$work/count.done'
exec sleep 600
EOF
    rm -f "$work/count.done" "$work/perf.data"
    in_pane "$work/count.sh" "$work/count.done" "$work/screen-$label-$order"
    writes[$order,$label]=n/a
    bytes[$order,$label]=n/a
    if [[ -s $work/perf.data ]]; then
      read -r writes[$order,$label] bytes[$order,$label] < <(
        perf script -i "$work/perf.data" -F trace 2>/dev/null |
          grep -oE 'fd=2 buf=0x[0-9a-f]+ count=[0-9]+' |
          awk -F= '{ n++; b += $NF } END { print n + 0, b + 0 }')
    fi
  done
  if [[ -n $against ]] && ! cmp -s "$work/screen-tty-$order" "$work/screen-base-$order"; then
    echo "bench: the final screens differ in $order order:" >&2
    diff "$work/screen-base-$order" "$work/screen-tty-$order" >&2 || true
    exit 1
  fi
done

echo
echo "Callerscope on a terminal (a tmux pane of 80 x 25) against --quiet on it, $users users"
echo "($runs paired rounds after one warm-up; ratios: median of the per-round ratios"
echo "[interquartile range]; A/A: the terminal run against itself; lists on $fs, $(uptime | sed 's/.*load/load/'))"
printf '%-8s  %8s  %8s  %-21s  %-21s  %9s' order "tty s" "quiet s" "tty/quiet" "A/A" "term. CPU"
[[ -n $against ]] && printf '  %8s  %-21s' "base s" "tty/base"
printf '  %12s\n' "writes/bytes"
for order in $orders; do
  printf '%-8s  %8.4f  %8.4f  %-21s  %-21s  %9.4f' "$order" "${figures[$order,tty]}" \
    "${figures[$order,quiet]}" "$(ratio "${figures[$order,tty/quiet]}")" \
    "$(ratio "${figures[$order,tty2/tty]}")" "${figures[$order,cpu]}"
  [[ -n $against ]] && printf '  %8.4f  %-21s' "${figures[$order,base]}" \
    "$(ratio "${figures[$order,tty/base]}")"
  printf '  %s/%s' "${writes[$order,tty]}" "${bytes[$order,tty]}"
  [[ -n $against ]] && printf ' (base %s/%s)' "${writes[$order,base]}" "${bytes[$order,base]}"
  echo
done
for order in $orders; do
  read -r r _ _ <<<"${figures[$order,tty/quiet]}"
  awk -v o="$order" -v r="$r" 'BEGIN { printf "%s order: terminal / quiet %.3f (at most 1.1)\n", o, r }'
done
