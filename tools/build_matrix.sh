#!/usr/bin/env bash
# Configures, builds and tests Callerscope in every standard build type (Debug,
# Release, RelWithDebInfo, MinSizeRel and none, which the build makes
# RelWithDebInfo), with gcc and with clang, and as a Debian maintainer builds it
# (the flags of dpkg-buildflags, build type None); each in build-matrix/NAME,
# with warnings as errors. Prints one line per build: its name and how far it got.
#   tools/build_matrix.sh [JOBS]
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${1:-$(nproc)}
out=$root/build-matrix
mkdir -p "$out"

# NAME TYPE COMPILER [dpkg]
builds=()
for type in Debug Release RelWithDebInfo MinSizeRel none; do
  for compiler in g++ clang++; do builds+=("$type-${compiler%++} $type $compiler"); done
done
builds+=("dpkg-gcc None g++ dpkg" "dpkg-clang None clang++ dpkg")

status=0
for build in "${builds[@]}"; do
  read -r name type compiler dpkg <<<"$build"
  dir=$out/$name
  log=$dir.log
  rm -rf "$dir"
  flags=() env=()
  [ "$type" = none ] || flags+=(-DCMAKE_BUILD_TYPE="$type")
  if [ "${dpkg:-}" = dpkg ]; then
    env=(CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
         LDFLAGS="$(dpkg-buildflags --get LDFLAGS)")
  fi
  start=$SECONDS
  result="configure failed"
  if env "${env[@]}" cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_CXX_COMPILER="$compiler" \
      -DCALLERSCOPE_WERROR=ON "${flags[@]}" >"$log" 2>&1; then
    result="build failed"
    if cmake --build "$dir" -j"$jobs" >>"$log" 2>&1; then
      result="tests failed"
      if ctest --test-dir "$dir" -j"$jobs" --output-on-failure >>"$log" 2>&1; then result=passed; fi
      result="$result: $(grep -E 'tests passed' "$log" | tail -n 1)"
    fi
  fi
  case $result in passed*) ;; *) status=1 ;; esac
  printf '%-22s %-16s %-8s %4d s  %s\n' "$name" "$type" "${compiler%++}" $((SECONDS - start)) "$result"
done
exit "$status"
