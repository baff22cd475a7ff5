#!/usr/bin/env bash
# Writes the documentation's real output into OUT_DIR: the four lists of the
# sample board (examples/, run in a copy of it on 22 December 2026 at 21:07)
# converted to UTF-8, and the final screen of that run as a terminal shows it.
#   tools/make_docs.sh CALLERSCOPE EXAMPLES_DIR OUT_DIR
# Needs tmux, python3 and faketime (or a preload library that fakes the clock in
# CALLERSCOPE_FAKE_CLOCK, tests/target.sh); exits 77 when one is missing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
callerscope=$(realpath "$1")
examples=$(realpath "$2")
out=$3
tools="tmux python3"
[ -n "${CALLERSCOPE_FAKE_CLOCK:-}" ] || tools="$tools faketime"
for tool in $tools; do
  command -v "$tool" >/dev/null || { echo "make_docs: $tool is missing" >&2; exit 77; }
done

work=$(mktemp -d)
socket="$work/tmux.sock"
trap 'tmux -S "$socket" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir -p "$work/board" "$out"
cp "$examples"/USERS.BBS "$examples"/USERSPB.BBS "$examples"/clsc.cfg "$work/board"

# The run in a real 80 x 25 terminal, with the clock at the moment of the stamp.
tmux -S "$socket" -f /dev/null new-session -d -x 80 -y 25 \
  "cd '$work/board' && . '$root/tests/target.sh' && run_target_at '2026-12-22 21:07:00' TZ=UTC '$callerscope' > '$work/stdout'; echo \$? > '$work/status'; tmux -S '$socket' wait-for -S done; sleep 60"
tmux -S "$socket" wait-for done
tmux -S "$socket" capture-pane -p -t 0 > "$work/screen"
status=$(cat "$work/status")
[ "$status" = 0 ] || { echo "make_docs: callerscope ended with $status" >&2; exit 1; }

python3 - "$work" "$out" <<'PY'
import sys, pathlib
work, out = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
for name in ("ALLCARDS", "NEWCARDS", "ALLLINES", "NEWLINES"):
    text = (work / "board" / f"{name}.TXT").read_bytes().decode("cp437")
    (out / f"{name}.txt").write_text(text.replace("\r\n", "\n"), encoding="utf-8")
rows = (work / "screen").read_text(encoding="utf-8").split("\n")[:25]
rows += [""] * (25 - len(rows))
(out / "final-screen.txt").write_text("".join(r.rstrip() + "\n" for r in rows), encoding="utf-8")
PY
