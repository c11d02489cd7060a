#!/bin/sh
# What a user would write instead of vellumix: a shell loop that has the
# format's own tool print each archive's file_id.diz into awk, which folds
# it into the same DESCRIPT.ION entry (40 columns a line, the file's spaces
# as 0xFF).
#   sh fold.sh zip|arj|lzh
kind=$1
for archive in *.[Zz][Ii][Pp] *.[Aa][Rr][Jj] *.[Ll][Zz][Hh]; do
  [ -f "$archive" ] || continue
  case "$kind:$archive" in
    zip:*.[Zz][Ii][Pp]) ;;
    arj:*.[Aa][Rr][Jj]) ;;
    lzh:*.[Ll][Zz][Hh]) ;;
    *) continue ;;
  esac
  # The echo adds a line end: a last record that is empty then means the
  # file itself ended with one, which decides whether its last line is filled.
  { case $kind in
      zip) unzip -p -C "$archive" file_id.diz ;;
      arj) /usr/lib/p7zip/7z e -so -tarj -bso0 -bsp0 -bse0 -ssc- "$archive" file_id.diz ;;
      lzh) lhasa pq "$archive" file_id.diz ;;
    esac; echo; } 2>/dev/null | LC_ALL=C awk -v name="$archive" '
    BEGIN { stop = 0 }
    stop { next }
    { line = $0
      gsub(/\r/, "", line)
      z = index(line, "\032")
      if (z > 0) { line = substr(line, 1, z - 1); stop = 1 }
      first = (NR > 1) ? substr(line, 1, 1) : ""
      rest = (NR > 1) ? substr(line, 2) : line
      gsub(/ /, "\377", rest)
      lines[NR] = substr(first rest, 1, 40); cut[NR] = stop; raw[NR] = $0; count = NR }
    END {
      ended = 0
      if (count > 0 && !cut[count] && raw[count] == "") { ended = 1; count-- }
      if (count == 0) exit
      out = ""
      for (i = 1; i <= count; i++) {
        line = lines[i]
        if (!cut[i] && (i < count || ended)) while (length(line) < 40) line = line " "
        out = out line
      }
      printf "%s %s\r\n", name, substr(out, 1, 2002) >> "DESCRIPT.ION" }'
done
