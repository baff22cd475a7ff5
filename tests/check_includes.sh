#!/bin/sh
# The folders of the program depend on each other as HACKING.md's "The layers"
# says, read from the #include lines of every source but the unit tests:
#   platform  on nothing else
#   userbase  on platform
#   console   on platform
#   lists     on userbase and platform
#   app       on all four
# and only platform/ includes a header of the host (POSIX or Windows).
#   check_includes.sh SOURCE_DIR
cd "${1:?usage: check_includes.sh SOURCE_DIR}" || exit 1

# Headers that belong to a host, not to standard C++.
host_headers='unistd\.h|fcntl\.h|sys/.*|dirent\.h|termios\.h|signal\.h|poll\.h|pwd\.h|grp\.h|dlfcn\.h|pthread\.h|spawn\.h|(windows|winbase|wincon|winnt|winuser|io|direct|conio|shlobj|shellapi)\.h'

status=0
check() {  # check FOLDER ALLOWED-FOLDERS...
  folder=$1
  shift
  allowed=$(echo "$folder" "$@" | sed 's/ *$//; s/ /|/g')
  found=0
  for file in $(find "$folder" -name '*.cc' -o -name '*.h' | sort); do
    case "$file" in *_test.cc) continue ;; esac
    found=1
    # "folder/header.h" includes: the folder must be one this folder may use.
    sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file" |
      while read -r header; do
        if ! echo "$header" | grep -Eq "^($allowed)/"; then
          echo "$file includes \"$header\": $folder/ may include only $(echo "$allowed" | sed 's/|/, /g')"
        fi
      done
    if [ "$folder" != platform ]; then
      sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*<\([^>]*\)>.*/\1/p' "$file" |
        while read -r header; do
          if echo "$header" | grep -Eiq "^($host_headers)$"; then
            echo "$file includes <$header>: only platform/ includes host headers"
          fi
        done
    fi
  done
  [ "$found" = 1 ] || echo "$folder/ holds no sources"
}

# What a folder's sources include, as the folders they reach.
uses() {
  find "$1" -name '*.cc' -o -name '*.h' | grep -v '_test\.cc$' | xargs sed -n \
    's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^/"]*\)\/.*/\1/p' | sort -u | tr '\n' ' '
}

report=$(
  check platform
  check userbase platform
  check console platform
  check lists userbase platform
  check app lists console userbase platform
)
if [ -n "$report" ]; then
  echo "$report"
  exit 1
fi
for folder in platform userbase console lists app; do
  echo "$folder/ includes from: $(uses "$folder")"
done
echo "the includes follow the layout, and only platform/ includes host headers"
exit 0
