#!/bin/sh
# Passes when the file is a DOS text: every line ends in CR LF and holds at
# most 80 characters, so that it fits an 80-column screen.
LC_ALL=C awk '!/\r$/ || length($0) > 81 { print FILENAME ":" NR ": not a DOS line of 80 columns"; bad = 1 }
              END { exit bad }' "$1"
