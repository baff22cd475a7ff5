#!/bin/sh
# The Debian package: what it holds, that its program is hardened as Debian
# builds programs, and that lintian --pedantic -I has nothing to say. A cross
# build's package is the target's: tests/target.sh runs its program, and
# lintian judges it as well, whatever its architecture.
#   check_package.sh BUILD_DIR FORTIFIED COMPILER_ID
# FORTIFIED is 1 for an optimised build; a Debug build's program has no fortified
# calls (they need the optimiser), and lintian's tag for that is let pass for it.
# So is it for clang (COMPILER_ID Clang), whose fortified calls (memset) are none
# that lintian counts. Of lintian's findings only these two are let pass, each
# explained in HACKING.md.
# Exits 77 (skipped) where dpkg-deb or lintian is missing, once the rest is checked.
set -eu
build=${1:?usage: check_package.sh BUILD_DIR FORTIFIED COMPILER_ID}
fortified=${2:?usage: check_package.sh BUILD_DIR FORTIFIED COMPILER_ID}
compiler=${3:-GNU}
command -v dpkg-deb >/dev/null 2>&1 || { echo "dpkg-deb is not installed"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "$*"; exit 1; }

cpack --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack failed"; }
set -- "$work"/callerscope_*.deb
[ -f "$1" ] || fail "no package written"
deb=$1

doc=usr/share/doc/callerscope
dpkg-deb -x "$deb" "$work/root"
for file in usr/bin/callerscope usr/share/man/man1/callerscope.1.gz "$doc/copyright" \
  "$doc/changelog.gz" "$doc/README.md.gz"; do
  [ -f "$work/root/$file" ] || fail "$file missing from the package"
done
. "$(dirname "$0")/target.sh"
use_build_emulator "$build"
version=$(run_target "$work/root/usr/bin/callerscope" --version | head -n 1)
[ "$version" = "callerscope 1.0" ] || fail "packaged program says: $version"
# Documents over 4 kB are compressed, as Debian policy asks; the copyright never,
# nor the sample board, whose files are used as they are.
big=$(find "$work/root/$doc" -path "$work/root/$doc/examples" -prune -o -type f -size +4096c \
  ! -name '*.gz' ! -name copyright -print)
[ -z "$big" ] || fail "uncompressed documents over 4 kB: $big"
if command -v readelf >/dev/null 2>&1; then
  program=$work/root/usr/bin/callerscope
  sections=$(readelf -SW "$program")
  ! printf '%s\n' "$sections" | grep -q -e '\.symtab' -e '\.debug' -e ' \.comment ' ||
    fail "usr/bin/callerscope is not stripped as Debian strips: $sections"
  readelf -hW "$program" | grep -q 'Type: *DYN' || fail "usr/bin/callerscope is no PIE"
  readelf -lW "$program" | grep -q GNU_RELRO || fail "usr/bin/callerscope has no relro"
  readelf -dW "$program" | grep -q 'BIND_NOW' || fail "usr/bin/callerscope is not bound now"
  symbols=$(readelf --dyn-syms -W "$program")
  printf '%s\n' "$symbols" | grep -q ' __stack_chk_fail' || fail "no stack protector"
  if [ "$fortified" = 1 ]; then
    printf '%s\n' "$symbols" | grep -q ' __[a-z]*_chk' || fail "no fortified calls"
  fi
fi
gzip -dc "$work/root/usr/share/man/man1/callerscope.1.gz" | head -n 1 | grep -q '^\.TH CALLERSCOPE 1' ||
  fail "the manual page is not the compressed callerscope(1)"
gzip -dc "$work/root/$doc/changelog.gz" | head -n 1 | grep -q '^callerscope (1\.0) ' ||
  fail "the changelog does not start with version 1.0"
head -n 1 "$work/root/$doc/copyright" |
  grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "the copyright file is not machine-readable"
grep -q '^ Permission is hereby granted, free of charge' "$work/root/$doc/copyright" ||
  fail "the copyright file lacks the licence text"
# The sample board is the one of the source, and a copy of it, as the README
# says, is a board the packaged program writes four lists of.
examples=$(cd "$(dirname "$0")/../examples" && pwd)
[ "$(LC_ALL=C ls "$work/root/$doc/examples" | tr '\n' ' ')" = 'USERS.BBS USERSPB.BBS clsc.cfg ' ] ||
  fail "the package's examples/ holds: $(ls "$work/root/$doc/examples")"
for file in USERS.BBS USERSPB.BBS clsc.cfg; do
  cmp -s "$work/root/$doc/examples/$file" "$examples/$file" || fail "examples/$file is not the sample board's"
done
cp -r "$work/root/$doc/examples" "$work/sample"
(cd "$work/sample" && run_target "$work/root/usr/bin/callerscope" --quiet) ||
  fail "the packaged program ends with $? on a copy of the sample board"
for list in ALLCARDS ALLLINES NEWCARDS NEWLINES; do
  grep -q 'S  T  A  T  I  S  T  I  C  S' "$work/sample/$list.TXT" ||
    fail "the sample board's $list.TXT is not a whole list"
done
dpkg-deb -f "$deb" Maintainer | grep -q '^[^<]* <[^@>]*@[^>]*>$' ||
  fail "Maintainer without an address: $(dpkg-deb -f "$deb" Maintainer)"
[ "$(dpkg-deb -f "$deb" Description | wc -l)" -gt 3 ] || fail "no extended description"

command -v lintian >/dev/null 2>&1 || { echo "lintian is not installed: contents checked only"; exit 77; }
# As root lintian says so on every run; that line is no finding.
report=$(lintian --pedantic -I "$deb" 2>&1 | grep -v '^running with root privileges is not recommended!$' || true)
if [ "$fortified" != 1 ] || [ "$compiler" = Clang ]; then
  report=$(printf '%s\n' "$report" | grep -v '^I: callerscope: hardening-no-fortify-functions ' || true)
fi
# The optimiser stores a text of 17 to 32 bytes as two overlapping 16-byte pieces, and
# lintian reads the first piece as a word of its own ("locked by anothe"); it stores a
# short text as an instruction's operand, and lintian reads on into the next
# instruction's first byte, a capital from A to O on x86-64 ("user" and 0x41: "userA").
# Either is a word cut short, never one misspelt. A misspelling whose correction does
# not begin with it (less that one capital) stays.
report=$(printf '%s\n' "$report" | awk '
  function cut_short(word, correction,   stem) {
    if (index(correction, word) == 1) return 1
    stem = substr(word, 1, length(word) - 1)
    return stem != "" && substr(word, length(word)) ~ /^[A-O]$/ && index(correction, stem) == 1
  }
  $3 == "spelling-error-in-binary" && cut_short($4, $5) { next } { print }')
[ -z "$report" ] || { echo "$report"; fail "lintian --pedantic -I reports the above"; }
echo "the package holds what it should; lintian --pedantic -I has nothing to say"
