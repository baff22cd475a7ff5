#!/bin/sh
# The manual page renders without a single warning, for each host (-rwindows=1
# gives the Windows program's manual), its sections stand in the order of
# man-pages(7), and each host's manual speaks of that host alone.
#   check_manpage.sh PAGE
page=${1:?usage: check_manpage.sh PAGE}
status=0
fail() { printf '%s\n' "$*"; status=1; }

for windows in 0 1; do
  warnings=$(groff -ww -man -z -rwindows=$windows "$page" 2>&1) || fail "$warnings"
  [ -z "$warnings" ] || fail "$warnings"
done
if command -v man >/dev/null 2>&1; then
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "$warnings"
fi

# The headings man-pages(7) names, in its order; a page uses some of them.
order='NAME LIBRARY SYNOPSIS CONFIGURATION DESCRIPTION OPTIONS EXIT_STATUS RETURN_VALUE
ERRORS ENVIRONMENT FILES VERSIONS ATTRIBUTES STANDARDS NOTES CAVEATS BUGS EXAMPLES AUTHORS
REPORTING_BUGS COPYRIGHT SEE_ALSO'
last=0
for heading in $(sed -n 's/^\.SH "\{0,1\}\([^"]*\)"\{0,1\}$/\1/p' "$page" | tr ' ' _); do
  at=$(printf '%s\n' $order | grep -nx "$heading" | cut -d: -f1)
  if [ -z "$at" ]; then
    fail "section $heading is not one of man-pages(7)"
  elif [ "$at" -le "$last" ]; then
    fail "section $heading stands out of the order of man-pages(7)"
  else
    last=$at
  fi
done

# Each host's manual: the words of its own host, none of the other's. Rendered
# without hyphens or stretched blanks and joined into one line, so that a phrase
# is found wherever its lines break.
render() {
  groff -man -Tascii -P-cbou -rHY=0 -dAD=l -rwindows="$1" "$page" 2>/dev/null | tr -s ' \n' '  '
}
posix=$(render 0)
windows=$(render 1)
for word in 'split at colons' TERM TZ tzset /usr/share/doc/callerscope dpkg-query cron \
  'cd /home/bbs'; do
  printf '%s\n' "$posix" | grep -qwF -- "$word" || fail "the POSIX manual lacks: $word"
  ! printf '%s\n' "$windows" | grep -qwF -- "$word" || fail "the Windows manual has: $word"
done
for word in 'split at semicolons' 'Task Scheduler' schtasks 'cd /d C:\BBS' 'examples\clsc.cfg' \
  callerscope.exe 'Ctrl-Break' 'root directory of the current drive'; do
  printf '%s\n' "$windows" | grep -qF -- "$word" || fail "the Windows manual lacks: $word"
  ! printf '%s\n' "$posix" | grep -qF -- "$word" || fail "the POSIX manual has: $word"
done
printf '%s\n' "$posix" | grep -qF 'An empty entry (two colons in a row, or one at the start) stands for' ||
  fail "the POSIX manual does not say what an empty PATH entry means"

[ "$status" = 0 ] && echo "the manual renders cleanly for each host, its sections in order"
exit "$status"
