#!/usr/bin/env bash
# Shows a DESCRIPT.ION as a person reads it: each entry's name, then its
# description unfolded into its 40-column lines (0xFF, the file's own spaces,
# shown as "·"), then the exact bytes of the first entry in hex.
set -euo pipefail
list=${1:-DESCRIPT.ION}
if [ ! -s "$list" ]; then
  echo "$list is empty: no archive gave a FILE_ID.DIZ"
  exit 0
fi
LC_ALL=C awk '
  { sub(/\r$/, "")
    name = $0; sub(/ .*/, "", name)
    text = substr($0, length(name) + 2)
    printf "%s\n", name
    for (i = 1; i <= length(text); i += 40) {
      line = substr(text, i, 40)
      gsub(/\377/, "\302\267", line)
      printf "    |%s|\n", line
    }
  }' "$list"
echo
echo "The first entry, byte by byte:"
head -n 1 "$list" | od -A d -t x1
