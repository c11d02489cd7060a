#!/usr/bin/env python3
"""The job vellumix does for zips, as a user would write it in Python in one
process: for every *.ZIP of the working directory (any case), in directory
order, the last top-level member file_id.diz (any case) that is a file, at
most 64 KiB, read whole with its CRC checked by zipfile, folded into the
same DESCRIPT.ION entry (40 columns a line, the file's spaces as 0xFF, cut
at 2,002 bytes) and appended to DESCRIPT.ION."""
import os
import zipfile


def fold(data):
    stop = False
    lines = []
    for raw in data.split(b"\n"):
        if stop:
            break
        line = raw.replace(b"\r", b"")
        end = line.find(b"\x1a")
        if end >= 0:
            line, stop = line[:end], True
        if lines:
            line = line[:1] + line[1:].replace(b" ", b"\xff")
        else:
            line = line.replace(b" ", b"\xff")
        lines.append((line[:40], stop, raw))
    # A last line that is empty means the file ended with a line end,
    # which decides whether its last line is filled.
    ended = bool(lines) and not lines[-1][1] and lines[-1][2] == b""
    if ended:
        lines.pop()
    if not lines:
        return None
    out = b""
    for i, (line, cut, _) in enumerate(lines):
        if not cut and (i < len(lines) - 1 or ended):
            line = line.ljust(40)
        out += line
    return out[:2002]


with open("DESCRIPT.ION", "ab") as listing:
    for name in os.listdir("."):
        if not name.upper().endswith(".ZIP") or not os.path.isfile(name):
            continue
        try:
            with zipfile.ZipFile(name) as archive:
                found = [m for m in archive.infolist()
                         if m.filename.lower() == "file_id.diz" and not m.is_dir()]
                if not found or found[-1].file_size > 65536:
                    continue
                text = fold(archive.read(found[-1]))
        except (zipfile.BadZipFile, OSError, RuntimeError, NotImplementedError):
            continue
        if text is not None:
            listing.write(name.encode() + b" " + text + b"\r\n")
