#!/bin/sh
# What a user would write instead of vellumix: a shell loop that extracts
# each archive's FILE_ID.DIZ with unzip and folds it with awk into the same
# DESCRIPT.ION entry (40 columns a line, the file's spaces as 0xFF).
for archive in *.ZIP *.zip; do
  [ -f "$archive" ] || continue
  unzip -p -C "$archive" file_id.diz > FILE_ID.DIZ 2>/dev/null || { rm -f FILE_ID.DIZ; continue; }
  # Whether the last line has its line end decides whether it is filled.
  if [ -s FILE_ID.DIZ ] && [ "$(tail -c 1 FILE_ID.DIZ | od -An -c | tr -d ' ')" = '\n' ]; then ended=1; else ended=0; fi
  LC_ALL=C awk -v name="$archive" -v ended="$ended" '
    BEGIN { out = ""; stop = 0 }
    stop { next }
    { line = $0
      gsub(/\r/, "", line)
      z = index(line, "\032")
      if (z > 0) { line = substr(line, 1, z - 1); stop = 1 }
      first = (NR > 1) ? substr(line, 1, 1) : ""
      rest = (NR > 1) ? substr(line, 2) : line
      gsub(/ /, "\377", rest)
      line = substr(first rest, 1, 40)
      lines[NR] = line; cut[NR] = stop; count = NR }
    END {
      for (i = 1; i <= count; i++) {
        line = lines[i]
        if (!cut[i] && (i < count || ended)) while (length(line) < 40) line = line " "
        out = out line
      }
      printf "%s %s\r\n", name, substr(out, 1, 2002) }' FILE_ID.DIZ >> DESCRIPT.ION
  rm -f FILE_ID.DIZ
done
