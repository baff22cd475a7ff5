#!/usr/bin/env bash
# A board that saves its files the safe way, by writing a new file and renaming it
# over the old one, while Callerscope runs with a list line that names that file,
# by another spelling or through a symbolic link (and the mirror case: the board's
# USERS.BBS a link to data/USERS.BBS, which the list line names). Runs the built
# program RUNS times for each, with a second process renaming a fresh copy over
# the file every 2 ms, and counts the runs after which the file holds anything but
# its own bytes (it must be 0).
# Needs make_sample_board and callerscope built in BUILD_DIR.
#   tools/rename_over_race.sh BUILD_DIR [RUNS] [USERS]
set -euo pipefail
build=${1:?usage: rename_over_race.sh BUILD_DIR [RUNS] [USERS]}
runs=${2:-100}
users=${3:-30000}
build=$(cd "$build" && pwd)
work=$(mktemp -d)
trap 'kill "${renamer:-0}" 2>/dev/null || true; rm -rf "$work"' EXIT

mkdir -p "$work/lists"
"$build/make_sample_board" --out "$work" --lists "$work/lists" --users "$users" >/dev/null
cp "$work/clsc.cfg" "$work/clsc.cfg.orig"

race() {  # FILE LINE VALUE [WHAT]
  local file=$1 line=$2 value=$3 what=${4:-$1 named on line $2} changed=0 codes=""
  awk -v n="$line" -v v="$value" 'BEGIN { RS = "\r\n"; ORS = "\r\n" } NR == n { $0 = v } { print }' \
    "$work/clsc.cfg.orig" >"$work/clsc.cfg"
  cp "$work/$file" "$work/saved.copy"
  rm -f "$work/saving.tmp"  # the last race's copy is another file's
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
    if ((status == 0)) || ! cmp -s "$work/$file" "$work/saved.copy"; then
      changed=$((changed + 1))
      echo "  run $i: exit $status, $(cmp "$work/$file" "$work/saved.copy" 2>&1 | head -1)"
    fi
    # Put back whole, as the board saves: a copy written in place could race the renamer.
    cp "$work/saved.copy" "$work/restore.tmp" && mv -f "$work/restore.tmp" "$work/$file"
  done
  kill "$renamer"; wait "$renamer" 2>/dev/null || true
  echo "$what, renamed over every 2 ms: $runs runs," \
    "exit codes:$(tr ' ' '\n' <<<"$codes" | sed '/^$/d' | sort | uniq -c | awk '{printf " %s x%s", $2, $1}'),"
  echo "  runs after which $file was not its own bytes: $changed"
}
race USERS.BBS 7 "users.bbs"
race clsc.cfg 8 "CLSC.CFG"
ln -s ../USERS.BBS "$work/lists/LINK.TXT"
race USERS.BBS 7 "lists/LINK.TXT" "USERS.BBS through a relative link on line 7"
ln -s "$work/USERS.BBS" "$work/lists/ABSOLUTE.TXT"
race USERS.BBS 7 "lists/absolute.txt" "USERS.BBS through an absolute link on line 7"
ln -s ../clsc.cfg "$work/lists/CONFIG.TXT"
race clsc.cfg 8 "lists/CONFIG.TXT" "clsc.cfg through a link on line 8"
mkdir -p "$work/data"
mv "$work/USERS.BBS" "$work/data/USERS.BBS"
ln -s data/USERS.BBS "$work/USERS.BBS"
race data/USERS.BBS 7 "data/USERS.BBS" "the board's USERS.BBS a link to data/USERS.BBS, named on line 7"
