#!/bin/sh
# Shows a code page 437 list with CR LF line ends as UTF-8 text for git diff (the
# textconv of the diff driver cp437 in .gitattributes; HACKING.md says how to
# enable it). The CR of each CR LF is dropped; a line that does not end in CR LF
# is marked, so that no change hides.
set -eu
iconv -f CP437 -t UTF-8 "$1" | sed -e 's/\r$//' -e 't' -e 's/$/  <no CR LF>/'
