#!/usr/bin/env bash
# The attacks of a door program's user on a run of root's, each on a fresh board,
# with a built program: for each, the victim file's checksum before and after the
# run, the exit code (124: still running after 5 s), the diagnostic line, and the
# exit code of --check. The door user needs no account: uid 4244 owns its files.
# Run as root. Needs make_sample_board and callerscope built in BUILD_DIR.
#   tools/shared_board_attacks.sh BUILD_DIR
set -uo pipefail
build=$(cd "${1:?usage: shared_board_attacks.sh BUILD_DIR}" && pwd)
[[ $(id -u) == 0 ]] || { echo "run as root: the runs are root's" >&2; exit 2; }
door=4244

sum() { if [[ -f $1 && ! -L $1 ]]; then sha256sum <"$1" | cut -c1-12; else echo "(none)"; fi; }
line() {  # FILE N VALUE: line N of the CR LF file FILE becomes VALUE
  N=$2 V=$3 awk 'BEGIN { RS = "\r\n"; ORS = "\r\n" } NR == ENVIRON["N"] { $0 = ENVIRON["V"] } { print }' \
    "$1" >"$1.new" && mv "$1.new" "$1"
}

# A board in $w: clsc.cfg, USERS.BBS and USERSPB.BBS in $w, the lists in $w/lists,
# root's files in $w/etc (crontab, a 0600 shadow), all root's and 0755.
fresh() {
  w=$(mktemp -d /tmp/callerscope-attack.XXXXXX)
  chmod 755 "$w"
  mkdir -p "$w/lists" "$w/etc"
  "$build/make_sample_board" --out "$w" --lists "$w/lists" --users 5 >/dev/null
  printf 'SHELL=/bin/sh\n30 4 * * * root run-parts /etc/cron.daily\n' >"$w/etc/crontab"
  # Two records long, a hash where the first user's Name is read (its length byte first).
  { printf '\050root:$6$not-a-real-hash$:19000:0:99999:7'; head -c 1991 /dev/zero; } >"$w/etc/shadow"
  chmod 600 "$w/etc/shadow"
}

attack() {  # WHAT VICTIM SETUP...
  local what=$1 victim=$2; shift 2
  fresh
  "$@"
  local before after code check diag
  before=$(sum "$w/$victim")
  (cd "$w" && timeout 5 "$build/callerscope" --check >/dev/null 2>&1); check=$?
  diag=$(cd "$w" && timeout 5 "$build/callerscope" --quiet 2>&1 >/dev/null); code=$?
  after=$(sum "$w/$victim")
  local leaked=""
  grep -rqs "not-a-real-hash" "$w/lists" && leaked="; the shadow's bytes are in a list"
  printf '%s\n  %s: %s -> %s; exit %s (check %s)%s\n  %s\n' "$what" "$victim" "$before" "$after" \
    "$code" "$check" "$leaked" "${diag:-(no diagnostic)}"
  rm -rf "$w"
}

door_link_in() {  # MODE OWNER: the lists directory, and the door's link to root's crontab as AllCards
  chown "$2" "$w/lists" && chmod "$1" "$w/lists"
  ln -s "$w/etc/crontab" "$w/lists/ALLCARDS.TXT" && chown -h "$door" "$w/lists/ALLCARDS.TXT"
}
attack "the door user's link to root's crontab as ALLCARDS.TXT in a 0777 directory" \
  etc/crontab door_link_in 0777 root
attack "the same in a 0755 directory the door user owns" etc/crontab door_link_in 0755 "$door"
attack "the same in a root-owned 1777 directory before the first lists exist" \
  etc/crontab door_link_in 1777 root
case_variant() {
  chmod 1777 "$w/lists"
  ln -s "$w/etc/crontab" "$w/lists/AllCards.Txt" && chown -h "$door" "$w/lists/AllCards.Txt"
}
attack "a case variant, AllCards.Txt, of that link (1777 directory)" etc/crontab case_variant
dangling() {
  chmod 1777 "$w/lists"
  ln -s "$w/etc/cron.d-callers" "$w/lists/ALLCARDS.TXT" && chown -h "$door" "$w/lists/ALLCARDS.TXT"
}
attack "a dangling link of the door user into root's directory" etc/cron.d-callers dangling
users_link() {  # OWNER: of the board's directory $w/bbs, which holds the user files
  mkdir "$w/bbs" && mv "$w/USERSPB.BBS" "$w/bbs/" && rm "$w/USERS.BBS" && chown "$1" "$w/bbs"
  ln -s "$w/etc/shadow" "$w/bbs/USERS.BBS" && chown -h "$door" "$w/bbs/USERS.BBS"
  line "$w/clsc.cfg" 5 "$w/bbs"
}
attack "USERS.BBS the door user's link to a file only root may read (board directory the door's)" \
  etc/shadow users_link "$door"
attack "the same link in a board directory of root's" etc/shadow users_link root
config_of_door() { line "$w/clsc.cfg" 6 "$w/etc/crontab" && chown "$door" "$w/clsc.cfg"; }
attack "clsc.cfg the door user's, line 6 naming root's crontab" etc/crontab config_of_door
config_in_door_dir() { line "$w/clsc.cfg" 6 "$w/etc/crontab" && chown "$door" "$w"; }
attack "root's clsc.cfg naming root's crontab, in a 0755 directory the door user owns" \
  etc/crontab config_in_door_dir
fifo() {
  chmod 1777 "$w/lists" && mkfifo "$w/lists/NEWLINES.TXT" && chown "$door" "$w/lists/NEWLINES.TXT"
}
attack "the door user's FIFO as NEWLINES.TXT (1777 directory)" etc/crontab fifo
hard_link() { chmod 1777 "$w/lists" && ln "$w/etc/crontab" "$w/lists/ALLLINES.TXT"; }
attack "a hard link to root's crontab as ALLLINES.TXT (1777 directory, made as root)" \
  etc/crontab hard_link
case_twins() {
  mv "$w/USERS.BBS" "$w/users.bbs" && printf 'another file\r\n' >"$w/USERS.BBS"
  line "$w/clsc.cfg" 7 "$w/useRS.BBS"
}
attack "users.bbs the input beside another file USERS.BBS, line 7 useRS.BBS (written, not refused)" \
  users.bbs case_twins
