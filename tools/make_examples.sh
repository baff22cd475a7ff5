#!/bin/sh
# Writes the sample board that the packages ship (examples/): 40 users on the day
# of the release, 22 December 2026. About a fifth first called in the 60 days
# before it; line 4 of clsc.cfg is 7300, so that they stay new for twenty years
# after it and the others, who first called before 2007, are never new. The
# paths of clsc.cfg are relative: a copy of the board runs where it lies.
#   make_examples.sh MAKE_SAMPLE_BOARD OUT_DIR
set -eu
. "$(dirname "$0")/../tests/target.sh"
run_target "${1:?usage: make_examples.sh MAKE_SAMPLE_BOARD OUT_DIR}" --out "${2:?usage: make_examples.sh MAKE_SAMPLE_BOARD OUT_DIR}" \
  --users 40 --today 2026-12-22 --new-days 7300 --new-within 60 --relative
