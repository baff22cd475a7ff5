#!/usr/bin/env bash
# Lists published whole, with the built program: on a board of USERS users whose
# list files hold a list of an earlier run,
#   - KILLS runs are each killed with SIGKILL at a random moment of the run (from
#     its start to a little past its usual end); after each, the list directory
#     must hold the four lists and nothing else, each the old list or a whole one;
#   - then RUNS runs publish one after another while a reader reads ALLLINES.TXT
#     in a loop; every read must be the old list or a whole one.
# A whole list is one as long as a completed run's that ends with the closing
# block's last line. Prints the counts; exits 1 when a partial list or a stray
# file was seen. Needs make_sample_board and callerscope built in BUILD_DIR.
#   tools/publication_loops.sh BUILD_DIR [KILLS] [RUNS] [USERS]
set -euo pipefail
build=${1:?usage: publication_loops.sh BUILD_DIR [KILLS] [RUNS] [USERS]}
kills=${2:-50}
runs=${3:-50}
users=${4:-30000}
build=$(cd "$build" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/callerscope-loops.XXXXXX")
trap 'kill "${reader:-0}" 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir -p "$work/lists"
"$build/make_sample_board" --out "$work" --lists "$work/lists" --users "$users" >/dev/null
lists="ALLCARDS.TXT NEWCARDS.TXT ALLLINES.TXT NEWLINES.TXT"

# One complete run: the size and the last line of each whole list, and its time.
start=$(date +%s%N)
(cd "$work" && "$build/callerscope" --quiet)
took_ms=$((($(date +%s%N) - start) / 1000000))
declare -A size
for l in $lists; do size[$l]=$(wc -c <"$work/lists/$l"); done
tail_line=$(tail -c 100 "$work/lists/ALLLINES.TXT" | tail -n 1)
old() { for l in $lists; do printf 'the last run'\''s %s\r\n' "$l" >"$work/lists/$l"; done; }
# "old", "whole" or "partial" for the bytes of list $1 in file $2.
kind() {
  if [[ $(cat "$2") == "the last run's $1"$'\r' ]]; then echo old
  elif [[ $(wc -c <"$2") -eq ${size[$1]} && $(tail -c 100 "$2" | tail -n 1) == "$tail_line" ]]; then
    echo whole
  else echo partial; fi
}

partial=0 stray=0 whole_after=0
for ((i = 0; i < kills; i++)); do
  old
  delay_ms=$((RANDOM % (took_ms + took_ms / 4 + 1)))
  (cd "$work" && exec "$build/callerscope" --quiet >/dev/null 2>&1) &
  run=$!
  sleep "$(awk -v m="$delay_ms" 'BEGIN { printf "%.3f", m / 1000 }')"
  kill -KILL "$run" 2>/dev/null || true
  wait "$run" 2>/dev/null || true
  names=$(cd "$work/lists" && ls -A | sort | tr '\n' ' ')
  [[ $names == "ALLCARDS.TXT ALLLINES.TXT NEWCARDS.TXT NEWLINES.TXT " ]] || {
    stray=$((stray + 1)); echo "  after a kill at ${delay_ms} ms: $names"; }
  for l in $lists; do
    case $(kind "$l" "$work/lists/$l") in
      partial) partial=$((partial + 1)); echo "  after a kill at ${delay_ms} ms: $l partial" ;;
      whole) whole_after=$((whole_after + 1)) ;;
    esac
  done
done
echo "$kills runs of $users users killed at random moments (a run takes ${took_ms} ms):" \
  "partial lists seen: $partial, stray files: $stray, lists published before the kill: $whole_after"

old
(while :; do
  cat "$work/lists/ALLLINES.TXT" >"$work/read" 2>/dev/null || echo missing >>"$work/reads"
  kind ALLLINES.TXT "$work/read" >>"$work/reads"
done) &
reader=$!
for ((i = 0; i < runs; i++)); do (cd "$work" && "$build/callerscope" --quiet); done
kill "$reader"; wait "$reader" 2>/dev/null || true
count() { grep -c "^$1$" "$work/reads" || true; }
echo "$runs runs published while a reader read ALLLINES.TXT: $(wc -l <"$work/reads") reads," \
  "$(count whole) whole, $(count old) old, $(count partial) partial, $(count missing) missing"
((partial == 0 && stray == 0 && $(count partial) == 0 && $(count missing) == 0))
