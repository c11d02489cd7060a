#!/usr/bin/env bash
# vellumix's benchmark: builds it with optimisation, makes its workloads in a
# temporary folder, and prints each figure as a ratio measured side by side
# in the same run, with its spread over rounds and whether it meets its
# goal. bench/run.sh --tiny runs every figure on tiny sizes (the test
# command does, so that the benchmark cannot rot); those figures are no
# measurement and get no verdict.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
tiny=0
[ "${1:-}" = "--tiny" ] && tiny=1

# Each figure is measured in rounds: in each, its commands side by side
# (hyperfine, $runs runs each), their order turned round every other round.
# A ratio is the median of the rounds' ratios, the lowest and highest beside it.
if [ "$tiny" = 1 ]; then
  n_overhead=20; n_real=10; n_mixed=10; n_scale_small=200; n_scale_large=2000
  n_memory_archives=30; n_memory_small=100; n_memory_large=500; runs=1; rounds=2; one_runs=3
  n_area=2000; n_new=200; n_many_small=200; n_many_large=500; n_started=200
else
  n_overhead=1000; n_real=500; n_mixed=300; n_scale_small=10000; n_scale_large=100000
  n_memory_archives=999; n_memory_small=1000; n_memory_large=50000; runs=3; rounds=5; one_runs=100
  n_area=100000; n_new=20000; n_many_small=10000; n_many_large=50000; n_started=10000
fi

for tool in hyperfine strace zip unzip arj lhasa perl python3 cc c++ /usr/bin/time /usr/lib/p7zip/7z; do
  command -v "$tool" >/dev/null ||
    { echo "bench: $tool is needed (Debian: hyperfine strace zip unzip arj lhasa p7zip-full perl python3 g++ zlib1g-dev time)" >&2; exit 1; }
done

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
build="$top/build-bench"
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVELLUMIX_TESTS=OFF >/dev/null
cmake --build "$build" -j4 >/dev/null
# build_variant NAME OPTION: the program built with OPTION in
# build-bench-NAME; what its configure says is kept in a log.
build_variant() {
  cmake -S "$top" -B "$top/build-bench-$1" -DCMAKE_BUILD_TYPE=Release -DVELLUMIX_TESTS=OFF \
    "$2" >"$work/$1.log" 2>&1 || { cat "$work/$1.log" >&2; exit 1; }
  cmake --build "$top/build-bench-$1" -j4 >/dev/null
}
# The same program built to read archives in its own process, with no
# reader process between (benchmarks only): shown beside some figures, to
# tell what the confinement costs from what it does not. Its configure
# warns that it is unconfined.
build_variant unconfined -DVELLUMIX_BENCH_UNCONFINED=ON
build_unconfined="$top/build-bench-unconfined"
# The static-pie build (zlib and liblhasa inside, as a build for elsewhere
# may be), confined as the package is: beside the figures that its dynamic
# start moves, one archive and memory.
build_variant static -DVELLUMIX_STATIC=ON
cc -O2 -static -o "$work/stand-in" "$top/bench/stand_in.c"
cc -O2 -o "$work/driver" "$top/bench/driver.c"
# The in-process limit: static, as vellumix is, so that neither pays for a
# dynamic start.
cc -O2 -static -o "$work/zlib_job" "$top/bench/zlib_job.c" -lz
# The same job behind the same search (8.3 names, lstat, DOS attributes, the
# list's spelling from the one listing; with --new a hash of the list's
# first words): the peer of the folder figures.
cc -O2 -static -o "$work/search_job" "$top/bench/search_job.c" -lz
c++ -O2 -I "$top/tests/e2e" -o "$work/make_lzh" "$top/bench/make_lzh.cpp" "$top/tests/e2e/lzh_writer.cpp"
mkdir -p "$work/bin"
cp "$work/stand-in" "$work/bin/pkunzip.exe"
vellumix="$build/vellumix"
cmake --install "$build" --prefix "$work/install" >/dev/null
# The installed vellumix, its extractors first on PATH: hyperfine itself
# gets that PATH, so that no env program starts beside vellumix.
installed="$work/install/bin/vellumix"
installed_path="$work/install/bin:/usr/bin:/bin"
# install_variant NAME: that build in a prefix of its own; prints its
# vellumix. vellumix knows its own extractor by the file (device and inode)
# of the vellumix-extract beside it; the variant's is made the same file as
# the installed one's, so that on the one PATH of a round (hyperfine gives
# all its commands one environment) every build finds its own pkunzip.exe,
# arj.exe and lha.exe, and reads the archives itself: none starts that
# program here.
install_variant() {
  cmake --install "$top/build-bench-$1" --prefix "$work/install-$1" >/dev/null
  ln -f "$work/install/bin/vellumix-extract" "$work/install-$1/bin/vellumix-extract"
  echo "$work/install-$1/bin/vellumix"
}
unconfined=$(install_variant unconfined)
static=$(install_variant static)

# mean TIME of command NAME from a hyperfine CSV export
mean() { awk -F, -v name="$2" 'NR > 1 && $1 == name { print $2 }' "$1"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
# measure ID FOLDER PATH NAME COMMAND [NAME COMMAND]...: the commands side by
# side in each round, in FOLDER with PATH, no list or FILE_ID.DIZ before each
# run, the order turned round every other round; round R's means in ID.R.csv.
# The runs of each command per round: $measure_runs, else $runs; what runs
# before each: $measure_prepare, else the removal of the list and FILE_ID.DIZ.
measure() {
  local id=$1 folder=$2 search=$3; shift 3
  local forward=() backward=() round
  while [ $# -gt 0 ]; do
    forward+=(-n "$1" "$2"); backward=(-n "$1" "$2" "${backward[@]}"); shift 2
  done
  for round in $(seq 1 "$rounds"); do
    local order=("${forward[@]}")
    [ $((round % 2)) = 0 ] && order=("${backward[@]}")
    (cd "$folder" && PATH="$search" hyperfine -N --warmup 1 --runs "${measure_runs:-$runs}" \
      --export-csv "$work/$id.$round.csv" \
      --prepare "${measure_prepare:-rm -f descript.ion DESCRIPT.ION FILE_ID.DIZ file_id.diz}" \
      "${order[@]}" >"$work/$id.$round.log" 2>&1 </dev/null) ||
      { echo "bench: round $round of $id failed:" >&2; tail -n 5 "$work/$id.$round.log" >&2; exit 1; }
  done
}
# The median of the numbers on standard input; spread_of adds "(lowest-highest)".
median() { sort -g | awk '{ v[NR] = $1 } END { printf "%.3f", (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
spread_of() { sort -g | awk '{ v[NR] = $1 } END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%.3f (%.3f-%.3f)", m, v[1], v[NR] }'; }
round_ratios() { # ID A B: A's mean over B's, a line for each round
  local round
  for round in $(seq 1 "$rounds"); do
    ratio "$(mean "$work/$1.$round.csv" "$2")" "$(mean "$work/$1.$round.csv" "$3")"; echo
  done
}
ratio_median() { round_ratios "$@" | median; }
ratio_spread() { round_ratios "$@" | spread_of; }
times=()
note_times() { # ID FIGURE NAME...: each command's mean per run in ms over the rounds
  local id=$1 figure=$2 name round
  shift 2
  for name in "$@"; do
    local spread
    spread=$(for round in $(seq 1 "$rounds"); do
      awk -v m="$(mean "$work/$id.$round.csv" "$name")" 'BEGIN { printf "%.3f\n", m * 1000 }'
    done | spread_of)
    times+=("$(printf '| %-16s | %-10s | %-30s |' "$figure" "$name" "$spread")")
  done
}
table=()
# row FIGURE WORKLOAD RESULT GOAL [VERDICT]
row() {
  if [ "$tiny" = 1 ]; then
    table+=("$(printf '| %-19s | %-62s | %-22s |' "$1" "$2" "$3")")
  else
    table+=("$(printf '| %-19s | %-62s | %-22s | %-28s | %s |' "$1" "$2" "$3" "$4" "${5:-}")")
  fi
}
# at_most VALUE LIMIT: the verdict for a goal "at most LIMIT"
at_most() { awk -v v="$1" -v l="$2" 'BEGIN { print (v <= l) ? "met" : "MISSED" }'; }

make_archives() { # FOLDER COUNT: empty archives for the stand-in
  mkdir -p "$1"
  (cd "$1" && for i in $(seq 1 "$2"); do : > "A$i.ZIP"; done)
}
# link_copies SOURCE FOLDER PREFIX EXTENSION COUNT: COUNT hard links to one archive
link_copies() {
  mkdir -p "$2"
  perl -e 'my ($s, $d, $p, $e, $n) = @ARGV; for my $i (1 .. $n) { link $s, "$d/$p$i.$e" or die "$!" }' "$@"
}

# 1. Own overhead: vellumix against the fair driver, both over the stand-in
# (a program of the extractor's name that is not the project's: started).
make_archives "$work/overhead" "$n_overhead"
measure overhead "$work/overhead" "$work/bin:/usr/bin:/bin" \
  vellumix "$vellumix *.ZIP" \
  driver "$work/driver *.ZIP $work/bin/pkunzip.exe -o {} file_id.diz"
overhead=$(ratio_median overhead vellumix driver)
row "own overhead" "N=$n_overhead, compiled stand-in vs fair driver" "$(ratio_spread overhead vellumix driver)" \
  "at most 1.1" "$(at_most "$overhead" 1.1)"
note_times overhead "own overhead" vellumix driver

# 1b. What starting a child costs in signal calls: vellumix starts it with
# vfork and execve and puts back only the signals it changed; glibc's
# posix_spawn, in the driver, resets every signal. Calls per archive, over
# 100 archives, under strace -f.
make_archives "$work/signals" 100
signal_calls() { # COMMAND...: rt_sigaction and rt_sigprocmask calls per archive
  (cd "$work/signals" && rm -f DESCRIPT.ION && PATH="$work/bin:/usr/bin:/bin" /usr/bin/strace -f -c \
    -e trace=rt_sigaction,rt_sigprocmask -o "$work/signals.txt" "$@" </dev/null >/dev/null 2>&1 || true)
  awk '$NF == "total" { printf "%.1f", $4 / 100 }' "$work/signals.txt"
}
signals_vellumix=$(signal_calls "$vellumix" '*.ZIP')
signals_driver=$(signal_calls "$work/driver" '*.ZIP' "$work/bin/pkunzip.exe" -o {} file_id.diz)
row "signal calls" "per archive, vellumix (vfork) vs driver (posix_spawn)" "$signals_vellumix" \
  "the driver's: $signals_driver"

# 2 and 3. Real archives of each kind (a FILE_ID.DIZ of 300 bytes beside an
# 8 KiB file) through the installed extractor programs, which vellumix runs
# in its own process; the fair driver spawning the format's own tool; and
# the user's shell loop (fold.sh).
mkdir -p "$work/src"
(cd "$work/src" &&
  awk 'BEGIN { for (i = 0; i < 6; i++) printf "Real tool 1.%d  does things, and does them well\r\n", i }' > FILE_ID.DIZ &&
  awk 'BEGIN { srand(7); for (i = 0; i < 8192; i++) printf "%c", 32 + int(rand() * 90) }' > README.TXT &&
  zip -q -X one.zip FILE_ID.DIZ README.TXT && arj a one.arj FILE_ID.DIZ README.TXT >/dev/null &&
  "$work/make_lzh" FILE_ID.DIZ README.TXT > one.lzh)
# kind, extension, the extractor program, the bare tool's words (| between
# them; the member named as stored, since arj matches case; lhasa writes
# MS-DOS names in lower case and matches them so, and is called by its own
# name, since lha may be another program), the goal against it and against
# the loop
kinds=(
  "zip ZIP pkunzip.exe unzip|-qq|-o|-P||{}|FILE_ID.DIZ 0.05 0.30"
  "arj ARJ arj.exe arj|e|-y|{}|FILE_ID.DIZ 0.08 -"
  "lzh LZH lha.exe lhasa|eqf|{}|file_id.diz 0.08 0.45"
)
# bare_works FOLDER ARCHIVE WORD...: the bare tool really extracts the
# description (a tool that fails fast would make any ratio look good).
bare_works() {
  local folder=$1 archive=$2 word
  shift 2
  local words=()
  for word in "$@"; do [ "$word" = "{}" ] && word=$archive; words+=("$word"); done
  (cd "$folder" && rm -f FILE_ID.DIZ file_id.diz && "${words[@]}" >/dev/null 2>&1 </dev/null;
    found=FILE_ID.DIZ; [ -f file_id.diz ] && found=file_id.diz
    cmp -s "$found" "$work/src/FILE_ID.DIZ"; status=$?; rm -f FILE_ID.DIZ file_id.diz; exit $status)
}
for entry in "${kinds[@]}"; do
  read -r kind extension program tool_words tool_goal loop_goal <<< "$entry"
  folder="$work/real_$kind"
  link_copies "$work/src/one.$kind" "$folder" R "$extension" "$n_real"
  IFS='|' read -r -a words <<< "$tool_words"
  tool_command="$work/driver *.$extension"
  for word in "${words[@]}"; do tool_command+=" $(printf '%q' "$word")"; done
  measure "real_$kind" "$folder" "$installed_path" \
    vellumix "$installed *.$extension" \
    tool "$tool_command" \
    script "sh $top/bench/fold.sh $kind"
  note_times "real_$kind" "real job $kind" vellumix tool script
  real=$(ratio_median "real_$kind" vellumix tool)
  script_median=$(ratio_median "real_$kind" vellumix script)
  # The loop must give the same bytes, or the comparison means nothing.
  (cd "$folder" && rm -f descript.ion DESCRIPT.ION FILE_ID.DIZ && PATH="$installed_path" $installed "*.$extension" </dev/null >/dev/null 2>&1 &&
    mv descript.ion ours && sh "$top/bench/fold.sh" "$kind" && sort ours > a && sort DESCRIPT.ION > b &&
    cmp -s a b && [ -s a ]) && same="same bytes" || same="BYTES DIFFER"
  verdict=$(at_most "$real" "$tool_goal")
  bare_works "$folder" "R1.$extension" "${words[@]}" || verdict="MISSED (the bare tool extracts nothing)"
  row "real job $kind" "N=$n_real $kind, installed $program vs bare ${words[0]}" \
    "$(ratio_spread "real_$kind" vellumix tool)" "at most $tool_goal" "$verdict"
  if [ "$loop_goal" = "-" ]; then
    row "against a script" "the same vs sh+7-Zip+awk ($same)" "$(ratio_spread "real_$kind" vellumix script)" "none"
  else
    verdict=$(at_most "$script_median" "$loop_goal")
    [ "$same" = "same bytes" ] || verdict="MISSED (bytes differ)"
    row "against a script" "the same vs sh+${words[0]}+awk ($same)" \
      "$(ratio_spread "real_$kind" vellumix script)" "at most $loop_goal" "$verdict"
  fi
done

# 3b. The small zips against one process doing the same job: a Python script
# with zipfile (what a user would write), and a C program with zlib (the
# least a single process can do). Each must give vellumix's list byte for
# byte, in the same order. The unconfined build runs in the same rounds,
# beside, with no goal of its own.
same_list() { # FOLDER COMMAND...: the command's list (DESCRIPT.ION, or descript.ion as the search peer names a new one) is vellumix's, byte for byte
  local folder=$1
  shift
  (cd "$folder" && rm -f descript.ion DESCRIPT.ION ours &&
    PATH="$installed_path" $installed '*.ZIP' </dev/null >/dev/null 2>&1 &&
    mv descript.ion ours && "$@" && { [ -f DESCRIPT.ION ] && list=DESCRIPT.ION || list=descript.ion; } &&
    cmp -s ours "$list" && [ -s ours ]) && echo "same bytes" || echo "BYTES DIFFER"
}
measure one_process "$work/real_zip" "$installed_path" \
  vellumix "$installed *.ZIP" \
  unconfined "$unconfined *.ZIP" \
  python "python3 $top/bench/zipfile_job.py" \
  zlib "$work/zlib_job"
note_times one_process "one process" vellumix unconfined python zlib
same=$(same_list "$work/real_zip" python3 "$top/bench/zipfile_job.py")
verdict=$(at_most "$(ratio_median one_process vellumix python)" 0.3)
[ "$same" = "same bytes" ] || verdict="MISSED (bytes differ)"
row "against Python" "N=$n_real zip vs a Python zipfile script ($same, order)" \
  "$(ratio_spread one_process vellumix python)" "at most 0.3" "$verdict"
same=$(same_list "$work/real_zip" "$work/zlib_job")
# Two goals: at most 2.0, and the stricter 1.5, each judged.
against_c=$(ratio_median one_process vellumix zlib)
verdict="$(at_most "$against_c" 2.0); 1.5: $(at_most "$against_c" 1.5)"
[ "$same" = "same bytes" ] || verdict="MISSED (bytes differ)"
row "against C" "N=$n_real zip vs one C process with zlib ($same, order)" \
  "$(ratio_spread one_process vellumix zlib)" "at most 2.0 (and 1.5)" "$verdict"
row "  unconfined" "the same rounds, the unconfined build vs the C process" \
  "$(ratio_spread one_process unconfined zlib)" "none (beside)"

# 3b-many. Many small zips (the same real zip under each name) against the
# same two processes: the C process at n_many_small, with the unconfined
# build beside, and the Python script at n_many_small and n_many_large. Each
# list must be vellumix's, its lines sorted (the order is the folder's).
same_sorted() { # FOLDER COMMAND...: the command's DESCRIPT.ION holds vellumix's lines, sorted alike
  local folder=$1
  shift
  (cd "$folder" && rm -f descript.ion DESCRIPT.ION ours &&
    PATH="$installed_path" $installed '*.ZIP' </dev/null >/dev/null 2>&1 &&
    LC_ALL=C sort descript.ion > ours && rm descript.ion && "$@" && LC_ALL=C sort DESCRIPT.ION > theirs &&
    cmp -s ours theirs && [ "$(wc -l < ours)" = "$(find . -maxdepth 1 -name '*.ZIP' | wc -l)" ]) &&
    echo "same bytes" || echo "BYTES DIFFER"
  rm -f "$folder/ours" "$folder/theirs" "$folder/DESCRIPT.ION" "$folder/descript.ion"
}
for count in "$n_many_small" "$n_many_large"; do
  # A copy of its own to link to, since a file on ext4 takes at most 65,000 links.
  cp "$work/src/one.zip" "$work/src/many$count.zip"
  link_copies "$work/src/many$count.zip" "$work/many$count" R ZIP "$count"
done
measure many_small "$work/many$n_many_small" "$installed_path" \
  vellumix "$installed *.ZIP" \
  unconfined "$unconfined *.ZIP" \
  python "python3 $top/bench/zipfile_job.py" \
  zlib "$work/zlib_job"
note_times many_small "$n_many_small zips" vellumix unconfined python zlib
# sorted_row ID COUNT PEER GOAL FIGURE WHAT COMMAND...: the row of vellumix
# against PEER over the COUNT zips, met when within GOAL and the lists hold
# the same lines.
sorted_row() {
  local id=$1 count=$2 peer=$3 goal=$4 figure=$5 what=$6 same verdict
  shift 6
  same=$(same_sorted "$work/many$count" "$@")
  verdict=$(at_most "$(ratio_median "$id" vellumix "$peer")" "$goal")
  [ "$same" = "same bytes" ] || verdict="MISSED (bytes differ)"
  row "$figure" "N=$count zip vs $what ($same, sorted)" \
    "$(ratio_spread "$id" vellumix "$peer")" "at most $goal" "$verdict"
}
sorted_row many_small "$n_many_small" zlib 1.8 "many against C" "one C process with zlib" "$work/zlib_job"
row "  unconfined" "the same rounds, the unconfined build vs the C process" \
  "$(ratio_spread many_small unconfined zlib)" "none (beside)"
sorted_row many_small "$n_many_small" python 0.25 "many against Python" "the Python zipfile script" \
  python3 "$top/bench/zipfile_job.py"
measure many_large "$work/many$n_many_large" "$installed_path" \
  vellumix "$installed *.ZIP" \
  python "python3 $top/bench/zipfile_job.py"
note_times many_large "$n_many_large zips" vellumix python
sorted_row many_large "$n_many_large" python 0.25 "many against Python" "the Python zipfile script" \
  python3 "$top/bench/zipfile_job.py"
rm -rf "$work/many$n_many_large"

# 3b'. The system calls per archive over the 500 zips, counted with strace
# -c -f (the run and its reader process together), against the C peer doing
# the same search and job; the unconfined build beside.
calls_per_archive() { # COMMAND...: system calls per archive, in the real zip folder
  (cd "$work/real_zip" && rm -f descript.ion DESCRIPT.ION && PATH="$installed_path" /usr/bin/strace -f -c \
    -o "$work/per_archive.txt" "$@" </dev/null >/dev/null 2>&1 || true)
  awk -v n="$n_real" '$NF == "total" { printf "%.1f", $4 / n }' "$work/per_archive.txt"
}
per_archive_vellumix=$(calls_per_archive "$installed" '*.ZIP')
per_archive_peer=$(calls_per_archive "$work/search_job")
per_archive_unconfined=$(calls_per_archive "$unconfined" '*.ZIP')
row "calls per archive" "N=$n_real zip, strace -c -f, run and reader (the C peer: $per_archive_peer)" \
  "$per_archive_vellumix" "at most 8" "$(at_most "$per_archive_vellumix" 8)"
row "  unconfined" "the same, the unconfined build (no reader process)" "$per_archive_unconfined" "none (beside)"

# 3b''. A file area of many names and a few new archives: 10 zips among
# n_area names, against the C peer doing the same search and job (one
# listing of the folder, the list's spelling from it); both must give the
# same list. And the --new run over n_new zips of which all but 10 are
# listed, against the peer's --new (one listing and a hash of the list's
# first words).
mkdir -p "$work/area"
link_copies "$work/src/one.zip" "$work/area" A ZIP 10
(cd "$work/area" && seq 1 $((n_area - 10)) | sed 's/^/other/' | xargs touch)
measure area "$work/area" "$installed_path" \
  vellumix "$installed *.ZIP" \
  peer "$work/search_job"
note_times area "10 among many" vellumix peer
same=$(same_list "$work/area" "$work/search_job")
verdict=$(at_most "$(ratio_median area vellumix peer)" 1.5)
[ "$same" = "same bytes" ] || verdict="MISSED (bytes differ)"
row "10 among many" "10 zips among $n_area names vs the C search peer ($same)" \
  "$(ratio_spread area vellumix peer)" "at most 1.5 (moonshot 1.2)" "$verdict"
listings() { # COMMAND...: getdents64 calls in the area folder
  (cd "$work/area" && rm -f descript.ion DESCRIPT.ION && PATH="$installed_path" /usr/bin/strace -f -c \
    -e trace=getdents64 -o "$work/listings.txt" "$@" </dev/null >/dev/null 2>&1 || true)
  awk '$NF == "getdents64" { print $4 }' "$work/listings.txt"
}
row "folder listings" "getdents64 calls, the same folder, vellumix vs the C peer" "$(listings "$installed" '*.ZIP')" \
  "the peer's (one listing): $(listings "$work/search_job")"

mkdir -p "$work/new"
link_copies "$work/src/one.zip" "$work/new" N ZIP "$n_new"
(cd "$work/new" && PATH="$installed_path" $installed '*.ZIP' </dev/null >/dev/null 2>&1 &&
  grep -a -v -E '^N([1-9]|10)\.ZIP ' descript.ion > "$work/new_list" && rm descript.ion)
new_lines=$(wc -l < "$work/new_list")
same_new=$( (cd "$work/new" && cp "$work/new_list" descript.ion && PATH="$installed_path" $installed --new '*.ZIP' \
  </dev/null >/dev/null 2>&1 && mv descript.ion ours && cp "$work/new_list" descript.ion && "$work/search_job" --new &&
  cmp -s ours descript.ion && [ "$(wc -l < ours)" = "$n_new" ]) && echo "same bytes" || echo "BYTES DIFFER")
measure_prepare="cp $work/new_list descript.ion" measure new "$work/new" "$installed_path" \
  vellumix "$installed --new *.ZIP" \
  peer "$work/search_job --new"
note_times new "--new" vellumix peer
verdict=$(at_most "$(ratio_median new vellumix peer)" 1.5)
[ "$same_new" = "same bytes" ] || verdict="MISSED (bytes differ)"
row "--new" "$n_new zips, $new_lines listed, vs the C --new peer ($same_new)" \
  "$(ratio_spread new vellumix peer)" "at most 1.5 (moonshot 1.2)" "$verdict"

# 3c. A realistic file area: n_mixed archives of the three kinds, 17 KB to
# 5.4 MB with 4 to 199 members (make_mixed.py), against the bare tools
# spawned once per archive, each kind by its own; and its zips against the
# Python script.
python3 "$top/bench/make_mixed.py" "$work/mixed" "$n_mixed" "$work/make_lzh"
mixed_sizes=$(cd "$work/mixed" && stat -c %s M* | sort -n |
  awk 'NR == 1 { low = $1 } { high = $1 } END { printf "%.0f KB to %.1f MB", low / 1000, high / 1e6 }')
cat > "$work/bare_mixed.sh" <<BARE
$work/driver '*.ZIP' unzip -qq -o -P '' {} FILE_ID.DIZ
$work/driver '*.ARJ' arj e -y {} FILE_ID.DIZ
$work/driver '*.LZH' lhasa eqf {} file_id.diz
BARE
measure mixed "$work/mixed" "$installed_path" \
  vellumix "$installed *.*" \
  tools "sh $work/bare_mixed.sh" \
  zips "$installed *.ZIP" \
  python "python3 $top/bench/zipfile_job.py"
note_times mixed "mixed area" vellumix tools zips python
entries=$(cd "$work/mixed" && rm -f descript.ion DESCRIPT.ION &&
  { PATH="$installed_path" $installed '*.*' </dev/null >/dev/null 2>&1 || true; } && cat descript.ion 2>/dev/null | wc -l)
verdict=$(at_most "$(ratio_median mixed vellumix tools)" 0.04)
[ "$entries" = "$n_mixed" ] || verdict="MISSED ($entries entries)"
row "mixed area" "$n_mixed zip, arj, lzh, $mixed_sizes, vs the bare tools" \
  "$(ratio_spread mixed vellumix tools)" "at most 0.04" "$verdict"
same=$(same_list "$work/mixed" python3 "$top/bench/zipfile_job.py")
row "mixed zips" "its zips vs the Python zipfile script ($same, order)" "$(ratio_spread mixed zips python)" "none"

# 3d. One archive, as an upload hook runs vellumix: many runs in turn, each
# with its start and its exit, against one bare unzip of the same archive;
# the unconfined and the static-pie builds beside, in the same rounds.
mkdir -p "$work/one"
cp "$work/src/one.zip" "$work/one/ONE.ZIP"
measure_runs=$one_runs measure single "$work/one" "$installed_path" \
  vellumix "$installed ONE.ZIP" \
  unconfined "$unconfined ONE.ZIP" \
  static "$static ONE.ZIP" \
  unzip "unzip -qq -o -P '' ONE.ZIP FILE_ID.DIZ"
note_times single "one archive" vellumix unconfined static unzip
row "one archive" "$one_runs runs in turn, vellumix vs one bare unzip" \
  "$(ratio_spread single vellumix unzip)" "at most 1.0" "$(at_most "$(ratio_median single vellumix unzip)" 1.0)"
row "  unconfined" "the same rounds, the unconfined build vs one bare unzip" \
  "$(ratio_spread single unconfined unzip)" "none (beside)"
row "  static-pie" "the same rounds, the static-pie build vs one bare unzip" \
  "$(ratio_spread single static unzip)" "none (beside)"

# 3e. The started path among many names: 100 empty zips among n_started
# other names, the compiled stand-in as pkunzip.exe (not the project's own,
# so started once per archive), vellumix against the fair driver in the
# same folder.
make_archives "$work/started" 100
(cd "$work/started" && seq 1 "$n_started" | sed 's/^/other/' | xargs touch)
measure started "$work/started" "$work/bin:/usr/bin:/bin" \
  vellumix "$vellumix *.ZIP" \
  driver "$work/driver *.ZIP $work/bin/pkunzip.exe -o {} file_id.diz"
note_times started "started, many" vellumix driver
row "started among many" "100 empty zips among $n_started names, stand-in, vs fair driver" \
  "$(ratio_spread started vellumix driver)" "at most 1.1" "$(at_most "$(ratio_median started vellumix driver)" 1.1)"

# 4. Directory scale: 100 archives among many other names.
for others in "$n_scale_small" "$n_scale_large"; do
  make_archives "$work/scale$others" 100
  (cd "$work/scale$others" && seq 1 "$others" | sed 's/^/other/' | xargs touch)
done
measure_prepare="rm -f scale$n_scale_small/descript.ion scale$n_scale_large/descript.ion" \
  measure scale "$work" "$work/bin:/usr/bin:/bin" \
  small "$vellumix scale$n_scale_small/*.ZIP" \
  large "$vellumix scale$n_scale_large/*.ZIP"
scale=$(ratio_spread scale large small)
calls() { # system calls of vellumix itself other than reading the directory
  (cd "$work" && rm -f "$1/descript.ion" && PATH="$work/bin" /usr/bin/strace -c -o "$work/calls.txt" "$vellumix" "$1/*.ZIP" \
    </dev/null >/dev/null 2>&1 || true)
  awk '$NF != "getdents64" && $NF != "total" && $4 ~ /^[0-9]+$/ { n += $4 } END { print n + 0 }' "$work/calls.txt"
}
calls_small=$(calls "scale$n_scale_small"); calls_large=$(calls "scale$n_scale_large")
scale_verdict="MISSED"; [ "$calls_small" = "$calls_large" ] && scale_verdict="met"
row "directory scale" "100 among $n_scale_large vs among $n_scale_small names" "$scale" \
  "calls besides getdents64: $calls_large vs $calls_small" "$scale_verdict"

# 5. Memory: the peak RSS of the whole job (the largest of vellumix and every
# extractor and tool it ran, as wait4 reports it) over real archives of the
# three kinds, in a folder of n_memory_small names and in one of
# n_memory_large (the same archives among other names).
for names in "$n_memory_small" "$n_memory_large"; do
  folder="$work/memory$names"
  third=$((n_memory_archives / 3))
  link_copies "$work/src/one.zip" "$folder" M ZIP "$third"
  link_copies "$work/src/one.arj" "$folder" M ARJ "$third"
  link_copies "$work/src/one.lzh" "$folder" M LZH "$third"
  (cd "$folder" && seq 1 $((names - 3 * third)) | sed 's/^/other/' | xargs -r touch)
done
rss() { # FOLDER PROGRAM: the median of three runs' peak RSS in KiB
  for run in 1 2 3; do
    (cd "$1" && rm -f descript.ion DESCRIPT.ION FILE_ID.DIZ &&
      PATH="$installed_path" /usr/bin/time -f %M "$2" 'M*.*' </dev/null 2>&1 >/dev/null | tail -n 1)
  done | sort -n | sed -n 2p
}
rss_small=$(rss "$work/memory$n_memory_small" "$installed"); rss_large=$(rss "$work/memory$n_memory_large" "$installed")
memory_verdict=$(awk -v k="$rss_large" -v s="$rss_small" 'BEGIN { print (k <= 1536 && s <= 1536 && k <= 1.05 * s) ? "met" : "MISSED" }')
row "memory, job" "peak RSS of any process, $n_memory_large vs $n_memory_small names (KiB: $rss_large, $rss_small)" \
  "$(ratio "$rss_large" "$rss_small")" "at most 1536 KiB, within 1.05" "$memory_verdict"
rss_small=$(rss "$work/memory$n_memory_small" "$unconfined"); rss_large=$(rss "$work/memory$n_memory_large" "$unconfined")
row "  unconfined" "the same, the unconfined build (KiB: $rss_large, $rss_small)" \
  "$(ratio "$rss_large" "$rss_small")" "none (beside)"
rss_small=$(rss "$work/memory$n_memory_small" "$static"); rss_large=$(rss "$work/memory$n_memory_large" "$static")
row "  static-pie" "the same, the static-pie build (KiB: $rss_large, $rss_small)" \
  "$(ratio "$rss_large" "$rss_small")" "none (beside)"
# A child's peak as wait4 reports it starts from its parent's at exec, which
# the kernel counts only approximately: whether vellumix's own memory is
# flat is read from /proc by a stand-in while vellumix waits for it (the
# largest VmHWM it saw over the run).
mkdir -p "$work/hwm"
cc -O2 -static -o "$work/hwm/pkunzip.exe" "$top/bench/hwm_stand_in.c"
cp "$work/hwm/pkunzip.exe" "$work/hwm/arj.exe"; cp "$work/hwm/pkunzip.exe" "$work/hwm/lha.exe"
own_peak() { # FOLDER PROGRAM: the largest VmHWM the stand-in saw, in KiB
  rm -f "$work/hwm.log"
  (cd "$1" && rm -f descript.ion DESCRIPT.ION FILE_ID.DIZ &&
    BENCH_HWM_LOG="$work/hwm.log" PATH="$work/hwm" "$2" 'M*.*' </dev/null >/dev/null 2>&1 || true)
  sort -n "$work/hwm.log" | tail -n 1
}
own_small=$(own_peak "$work/memory$n_memory_small" "$vellumix"); own_large=$(own_peak "$work/memory$n_memory_large" "$vellumix")
own=$(ratio "$own_large" "$own_small")
row "memory, vellumix" "its own VmHWM, $n_memory_large vs $n_memory_small names (KiB: $own_large, $own_small)" \
  "$own" "within 1.05" "$(at_most "$own" 1.05)"
own_small=$(own_peak "$work/memory$n_memory_small" "$build_unconfined/vellumix")
own_large=$(own_peak "$work/memory$n_memory_large" "$build_unconfined/vellumix")
row "  unconfined" "the same, the unconfined build (KiB: $own_large, $own_small)" \
  "$(ratio "$own_large" "$own_small")" "none (beside)"

# 6. System calls on one found name with a 2,000-byte FILE_ID.DIZ.
mkdir -p "$work/calls/bin"
head -c 2000 /dev/zero | tr '\0' 'x' | fold -w 38 | sed 's/$/\r/' > "$work/calls/diz"
printf '#!/bin/sh\ncp diz FILE_ID.DIZ\n' > "$work/calls/bin/pkunzip.exe"; chmod +x "$work/calls/bin/pkunzip.exe"
: > "$work/calls/ONE.ZIP"
(cd "$work/calls" && PATH="$work/calls/bin:/usr/bin:/bin" /usr/bin/strace -o "$work/trace.txt" -e trace=openat,read,write "$vellumix" ONE.ZIP \
  </dev/null >/dev/null 2>&1 || true)
reads=$(awk '/openat\(.*"FILE_ID.DIZ"/ { split($0, p, "= "); fd = p[2] } fd != "" && $0 ~ "^read\\(" fd "," { n++ } END { print n + 0 }' "$work/trace.txt")
writes=$(awk '/openat\(.*"descript.ion"/ { split($0, p, "= "); fd = p[2] } fd != "" && $0 ~ "^write\\(" fd "," { n++ } END { print n + 0 }' "$work/trace.txt")
row "system calls" "one name, 2,000-byte FILE_ID.DIZ (reads incl. end)" "$reads reads" "$writes write(s) of the entry"

# 7. The DOS program's size, with the memory the stand-in saw in DOSBox.
com="$build/dos/VELLUMIX.COM"
free="n/a"
if [ -f "$com" ]; then
  size=$(stat -c %s "$com")
  if command -v dosbox >/dev/null; then
    mkdir -p "$work/dos/BIN"
    cp "$com" "$work/dos/VMX.COM"; cp "$build/dos/STANDIN.COM" "$work/dos/BIN/PKUNZIP.EXE"
    printf 'x\r\n' > "$work/dos/A.ZIP"; : > "$work/dos/EMPTY.TXT"
    printf '[cpu]\ncycles=max\n[autoexec]\nmount c "%s"\nc:\nset PATH=C:\\BIN\nVMX.COM A.ZIP < EMPTY.TXT\nexit\n' "$work/dos" > "$work/dos/b.conf"
    SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 60 dosbox -conf "$work/dos/b.conf" >/dev/null 2>&1 || true
    free=$(grep -a -o 'FREE:[0-9]*' "$work/dos/STANDIN.LOG" 2>/dev/null | head -n 1 | cut -d: -f2)
  fi
  dos_verdict=$(at_most "$size" 16384)
  row "DOS size" "VELLUMIX.COM; free memory the stand-in saw: ${free:-n/a} KiB" "$size bytes" "at most 16384" "$dos_verdict"
fi

echo
machine="$(lscpu | sed -n 's/^Model name: *//p' | head -n 1), $(nproc) CPUs, kernel $(uname -r)"
hypervisor=$(lscpu | sed -n 's/^Hypervisor vendor: *//p' | head -n 1)
[ -n "$hypervisor" ] && machine+=", a $hypervisor guest"
echo "vellumix benchmark, $(date -u '+%Y-%m-%d %H:%M UTC'), $machine; load average before: $load_before"
echo "A ratio is the median of $rounds rounds (lowest-highest); in each round the commands ran side by side, $runs run(s) each ($one_runs for one archive)."
if [ "$tiny" = 1 ]; then
  echo "Tiny sizes: these figures only show that the benchmark runs; they are no measurement, and no goal is judged."
  printf '| %-19s | %-62s | %-22s |\n' figure workload result
  printf '|%s|%s|%s|\n' --------------------- ---------------------------------------------------------------- ------------------------
else
  printf '| %-19s | %-62s | %-22s | %-28s | %s |\n' figure workload result goal verdict
  printf '|%s|%s|%s|%s|%s|\n' --------------------- ---------------------------------------------------------------- ------------------------ ------------------------------ ---------
fi
for line in "${table[@]}"; do echo "$line"; done
echo
echo "Each command's mean time per run in ms, over the rounds: median (lowest-highest)."
printf '| %-16s | %-10s | %-30s |\n' figure command "ms"
printf '|%s|%s|%s|\n' ------------------ ------------ --------------------------------
for line in "${times[@]}"; do echo "$line"; done
