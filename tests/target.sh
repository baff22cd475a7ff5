# Starts a program of this build (callerscope, the sample tool) on the machine
# that runs the checks: as it is, or through the build's emulator when ctest gives
# one in CALLERSCOPE_EMULATOR (a cross build: qemu-user and its options, words
# split at blanks); a program of the host (sed, tmux) is started as ever, not
# through these. Sourced by the shell checks:
#   . "$(dirname "$0")/target.sh"
#   run_target [NAME=VALUE]... PROGRAM [ARG]...
#   run_target_at 'YYYY-MM-DD hh:mm:ss' [NAME=VALUE]... PROGRAM [ARG]...
#   use_build_emulator BUILD_DIR
# Each NAME=VALUE is set for the program alone, LD_PRELOAD too, never for the
# emulator. run_target_at runs it with the wall clock at that moment of the
# local time: with the preload library in CALLERSCOPE_FAKE_CLOCK (libfaketime,
# or the build's stand-in for it) when ctest gives one, with faketime otherwise.
# Outside ctest, use_build_emulator takes the emulator of the build in BUILD_DIR
# from its CMakeCache.txt, when CALLERSCOPE_EMULATOR is not set.

use_build_emulator() {
  [ -z "${CALLERSCOPE_EMULATOR:-}" ] || return 0
  CALLERSCOPE_EMULATOR=$(sed -n 's/^CALLERSCOPE_EMULATOR_LINE:INTERNAL=//p' "$1/CMakeCache.txt")
  export CALLERSCOPE_EMULATOR
}

run_target() {
  if [ -z "${CALLERSCOPE_EMULATOR:-}" ]; then
    env "$@"
    return
  fi
  # The emulator, the leading assignments as its -E options in their order, the
  # rest of its command line (the target's dynamic loader and its options), then
  # the program and its arguments.
  emulator=${CALLERSCOPE_EMULATOR%% *}
  rest=${CALLERSCOPE_EMULATOR#"$emulator"}
  leading=1
  count=$#
  while [ "$count" -gt 0 ]; do
    case $leading:$1 in
      1:[A-Za-z_]*=*) set -- "$@" -E "$1" ;;
      1:*)
        leading=0
        # shellcheck disable=SC2086 # the emulator's words
        set -- "$@" $rest "$1"
        ;;
      *) set -- "$@" "$1" ;;
    esac
    shift
    count=$((count - 1))
  done
  "$emulator" "$@"
}

run_target_at() {
  moment=$1
  shift
  if [ -n "${CALLERSCOPE_FAKE_CLOCK:-}" ]; then
    run_target LD_PRELOAD="$CALLERSCOPE_FAKE_CLOCK" FAKETIME="@$moment" "$@"
  else
    faketime "$moment" env "$@"
  fi
}
