#!/usr/bin/env bash
# A board that saves its files the safe way, by writing a new file and renaming it
# over the old one, while Callerscope runs with a list line that names that file.
# Runs the built program RUNS times for each of USERS.BBS and clsc.cfg, with a
# second process renaming a fresh copy over the file every 2 ms, and counts the
# runs after which the file holds anything but its own bytes (it must be 0).
# Needs make_sample_board and callerscope built in BUILD_DIR.
#   tools/rename_over_race.sh BUILD_DIR [RUNS] [USERS]
set -euo pipefail
build=${1:?usage: rename_over_race.sh BUILD_DIR [RUNS] [USERS]}
runs=${2:-100}
users=${3:-30000}
build=$(cd "$build" && pwd)
work=$(mktemp -d)
trap 'kill "${renamer:-0}" 2>/dev/null || true; rm -rf "$work"' EXIT

"$build/make_sample_board" --out "$work" --lists "$work/lists" --users "$users" >/dev/null
mkdir -p "$work/lists"
cp "$work/clsc.cfg" "$work/clsc.cfg.orig"

race() {  # FILE LINE VALUE
  local file=$1 line=$2 value=$3 changed=0 codes=""
  awk -v n="$line" -v v="$value" 'BEGIN { RS = "\r\n"; ORS = "\r\n" } NR == n { $0 = v } { print }' \
    "$work/clsc.cfg.orig" >"$work/clsc.cfg"
  cp "$work/$file" "$work/saved.copy"
  # The renamer saves while the file "go" exists; between runs it rests.
  (cd "$work" && while :; do
    [[ -e saving.tmp ]] || cp saved.copy saving.tmp
    if [[ -e go ]]; then mv -f saving.tmp "$file"; fi
    sleep 0.002
  done) &
  renamer=$!
  for ((i = 0; i < runs; i++)); do
    touch "$work/go"
    status=0
    (cd "$work" && "$build/callerscope" --quiet >/dev/null 2>&1) || status=$?
    rm -f "$work/go"
    sleep 0.05  # a save under way ends
    codes+=" $status"
    # A run that completed wrote a list over the file.
    if ((status == 0)) || ! cmp -s "$work/$file" "$work/saved.copy"; then changed=$((changed + 1)); fi
    cp "$work/saved.copy" "$work/$file"
  done
  kill "$renamer"; wait "$renamer" 2>/dev/null || true
  echo "$file named on line $line, renamed over every 2 ms: $runs runs," \
    "exit codes:$(tr ' ' '\n' <<<"$codes" | sed '/^$/d' | sort | uniq -c | awk '{printf " %s x%s", $2, $1}'),"
  echo "  runs after which $file was not its own bytes: $changed"
}
race USERS.BBS 7 "users.bbs"
race clsc.cfg 8 "CLSC.CFG"
