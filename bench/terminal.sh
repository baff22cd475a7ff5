#!/usr/bin/env bash
# Callerscope on a terminal against the same run headless, on a sample board of
# 65,535 users (the tool's default profile).
#
#   bash bench/terminal.sh [--runs N] [--users N] [--binary PATH]
#
# Builds the release binary as bench/run.sh does (unless --binary names one) and
# times, on the same board, each the median of N runs (default 5) after one
# warm-up, with the disk brought up to date (sync) before each run, outside the
# time:
#   headless  timed_run: a session of its own, no terminal, standard error on
#             /dev/null;
#   terminal  in a detached tmux pane of 80 x 25 (a server of its own), standard
#             error the pane's terminal, standard output on /dev/null.
# It also prints the terminal's own CPU time per run (the tmux server's user and
# system time over the timed runs) and, from one more run under strace, the
# number of writes to a terminal device. The terminal run is to take at most 1.2
# times the headless run.
#
# Environment: BENCH_BUILD (build directory), BENCH_DIR (where the board goes).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BENCH_BUILD:-$root/build-bench}
work=${BENCH_DIR:-${TMPDIR:-/tmp}/callerscope-bench-terminal}
runs=5
users=65535
binary=
while [[ $# -gt 0 ]]; do
  case "$1" in
    --runs) runs=$2; shift 2 ;;
    --users) users=$2; shift 2 ;;
    --binary) binary=$2; shift 2 ;;
    *) echo "usage: bash bench/terminal.sh [--runs N] [--users N] [--binary PATH]" >&2; exit 2 ;;
  esac
done
command -v tmux >/dev/null || { echo "bench: tmux is needed" >&2; exit 2; }

echo "Building the release binary in $build ..." >&2
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
  -DCALLERSCOPE_SANITIZE=OFF -DCALLERSCOPE_WERROR=OFF -DCALLERSCOPE_TESTS=OFF \
  -DCALLERSCOPE_BENCH=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target callerscope make_sample_board timed_run >/dev/null
binary=${binary:-$build/callerscope}

rm -rf "$work"
board=$work/board
mkdir -p "$board/lists"
"$build/make_sample_board" --out "$board" --lists "$board/lists" --users "$users"

read -r headless _ _ _ < <(cd "$board" && "$build/timed_run" "$runs" "$binary")

# The pane runs the warm-up and the timed runs itself, one wall time per line.
socket=$work/tmux.sock
cat >"$work/tmux.conf" <<'EOF'
set -g status off
set -g default-size 80x25
EOF
cat >"$work/pane.sh" <<EOF
cd '$board'
now() { date +%s.%N; }
sync; '$binary' >/dev/null
for i in \$(seq $runs); do
  sync
  start=\$(now)
  '$binary' >/dev/null
  end=\$(now)
  echo "\$start \$end" >> '$work/times'
done
mv '$work/times' '$work/times.done'
exec sleep 600
EOF
tmux_cmd=(tmux -S "$socket" -f "$work/tmux.conf")
cpu_of() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
"${tmux_cmd[@]}" new-session -d -x 80 -y 25 "sh '$work/pane.sh'"
server=$("${tmux_cmd[@]}" display-message -p '#{pid}')
cpu_before=$(cpu_of "$server")
until [[ -e $work/times.done ]]; do sleep 0.1; done
cpu_after=$(cpu_of "$server")
terminal=$(awk '{ print $2 - $1 }' "$work/times.done" | sort -g | awk '{ t[NR] = $1 }
  END { print (NR % 2) ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2 }')
terminal_cpu=$(awk -v a="$cpu_before" -v b="$cpu_after" -v n="$runs" -v hz="$(getconf CLK_TCK)" \
  'BEGIN { print (b - a) / hz / n }')
"${tmux_cmd[@]}" kill-server

# The writes to the terminal, counted in one more run in a pane under strace.
writes=n/a
if command -v strace >/dev/null; then
  cat >"$work/count.sh" <<EOF
cd '$board'
strace -y -o '$work/strace' -e trace=write,writev '$binary' >/dev/null
touch '$work/count.done'
exec sleep 600
EOF
  "${tmux_cmd[@]}" new-session -d -x 80 -y 25 "sh '$work/count.sh'"
  until [[ -e $work/count.done ]]; do sleep 0.1; done
  "${tmux_cmd[@]}" kill-server
  # Every write to a terminal device, whichever descriptor it goes through.
  writes=$(grep -cE '^writev?\([0-9]+</dev/(pts/[0-9]+|tty)>' "$work/strace" || true)
fi

echo
echo "Callerscope on a terminal against headless, $users users (median of $runs runs after one warm-up)"
printf '%-34s  %10s\n' run seconds
printf '%-34s  %10.4f\n' "headless" "$headless"
printf '%-34s  %10.4f\n' "terminal (tmux pane 80 x 25)" "$terminal"
printf '%-34s  %10.4f\n' "the terminal's own CPU per run" "$terminal_cpu"
echo "writes to the terminal in one run: $writes"
awk -v t="$terminal" -v h="$headless" \
  'BEGIN { printf "terminal / headless: %.2f (at most 1.2)\n", t / h }'
