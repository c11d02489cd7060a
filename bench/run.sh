#!/usr/bin/env bash
# vellumix's benchmark: builds it with optimisation, makes its workloads in a
# temporary folder, and prints each figure as a ratio measured side by side
# in the same run, with whether it meets its goal. bench/run.sh --tiny runs
# every figure on tiny sizes (the test command does, so that the benchmark
# cannot rot); those figures are no measurement and get no verdict.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
tiny=0
[ "${1:-}" = "--tiny" ] && tiny=1

if [ "$tiny" = 1 ]; then
  n_overhead=20; n_real=10; n_scale_small=200; n_scale_large=2000
  n_memory_archives=30; n_memory_small=100; n_memory_large=500; runs=2
else
  n_overhead=1000; n_real=500; n_scale_small=10000; n_scale_large=100000
  n_memory_archives=999; n_memory_small=1000; n_memory_large=50000; runs=5
fi

for tool in hyperfine strace zip unzip arj lhasa perl /usr/bin/time /usr/lib/p7zip/7z; do
  command -v "$tool" >/dev/null ||
    { echo "bench: $tool is needed (Debian: hyperfine strace zip unzip arj lhasa p7zip-full perl time)" >&2; exit 1; }
done

build="$top/build-bench"
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVELLUMIX_TESTS=OFF >/dev/null
cmake --build "$build" -j4 >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cc -O2 -static -o "$work/stand-in" "$top/bench/stand_in.c"
cc -O2 -o "$work/driver" "$top/bench/driver.c"
c++ -O2 -I "$top/tests/e2e" -o "$work/make_lzh" "$top/bench/make_lzh.cpp" "$top/tests/e2e/lzh_writer.cpp"
mkdir -p "$work/bin"
cp "$work/stand-in" "$work/bin/pkunzip.exe"
vellumix="$build/vellumix"
cmake --install "$build" --prefix "$work/install" >/dev/null
installed="env PATH=$work/install/bin:/usr/bin:/bin $work/install/bin/vellumix"

# mean TIME of command NAME from a hyperfine CSV export
mean() { awk -F, -v name="$2" 'NR > 1 && $1 == name { print $2 }' "$1"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
table=()
# row FIGURE WORKLOAD RESULT GOAL [VERDICT]
row() {
  if [ "$tiny" = 1 ]; then
    table+=("$(printf '| %-18s | %-58s | %-10s |' "$1" "$2" "$3")")
  else
    table+=("$(printf '| %-18s | %-58s | %-10s | %-28s | %s |' "$1" "$2" "$3" "$4" "${5:-}")")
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

# 1. Own overhead: vellumix against the fair driver, both over the stand-in.
make_archives "$work/overhead" "$n_overhead"
(cd "$work/overhead" && hyperfine -N --warmup 1 --runs "$runs" --export-csv "$work/overhead.csv" \
  --prepare 'rm -f descript.ion DESCRIPT.ION FILE_ID.DIZ' \
  -n vellumix "env PATH=$work/bin $vellumix *.ZIP" \
  -n driver "$work/driver *.ZIP $work/bin/pkunzip.exe -o {} file_id.diz" >/dev/null 2>&1 </dev/null)
overhead=$(ratio "$(mean "$work/overhead.csv" vellumix)" "$(mean "$work/overhead.csv" driver)")
row "own overhead" "N=$n_overhead, compiled stand-in vs fair driver" "$overhead" "at most 1.05" \
  "$(at_most "$overhead" 1.05)"

# 1b. What starting a child costs in signal calls: vellumix starts it with
# vfork and execve and puts back only the signals it changed; glibc's
# posix_spawn, in the driver, resets every signal. Calls per archive, over
# 100 archives, under strace -f.
make_archives "$work/signals" 100
signal_calls() { # COMMAND...: rt_sigaction and rt_sigprocmask calls per archive
  (cd "$work/signals" && rm -f DESCRIPT.ION && /usr/bin/strace -f -c -e trace=rt_sigaction,rt_sigprocmask \
    -o "$work/signals.txt" "$@" </dev/null >/dev/null 2>&1 || true)
  awk '$NF == "total" { printf "%.1f", $4 / 100 }' "$work/signals.txt"
}
signals_vellumix=$(signal_calls env PATH="$work/bin" "$vellumix" '*.ZIP')
signals_driver=$(signal_calls "$work/driver" '*.ZIP' "$work/bin/pkunzip.exe" -o {} file_id.diz)
row "signal calls" "per archive, vellumix (vfork) vs driver (posix_spawn)" "$signals_vellumix" \
  "the driver's: $signals_driver"

# 2 and 3. Real archives of each kind (a FILE_ID.DIZ of 300 bytes beside an
# 8 KiB file) through the installed extractor programs; the fair driver
# spawning the format's own tool; and the user's shell loop (fold.sh).
mkdir -p "$work/src"
(cd "$work/src" &&
  awk 'BEGIN { for (i = 0; i < 6; i++) printf "Real tool 1.%d  does things, and does them well\r\n", i }' > FILE_ID.DIZ &&
  awk 'BEGIN { srand(7); for (i = 0; i < 8192; i++) printf "%c", 32 + int(rand() * 90) }' > README.TXT &&
  zip -q -X one.zip FILE_ID.DIZ README.TXT && arj a one.arj FILE_ID.DIZ README.TXT >/dev/null &&
  "$work/make_lzh" FILE_ID.DIZ README.TXT > one.lzh)
# kind, extension, the extractor program, the bare tool's words (| between them; the member named as
# stored, since arj matches case; lhasa writes MS-DOS names in lower case and
# matches them so), the goal against it and against the loop
kinds=(
  "zip ZIP pkunzip.exe unzip|-qq|-o|-P||{}|FILE_ID.DIZ 0.45 0.30"
  "arj ARJ arj.exe arj|e|-y|{}|FILE_ID.DIZ 0.60 -"
  "lzh LZH lha.exe lhasa|eqf|{}|file_id.diz 0.85 0.45"
)
for entry in "${kinds[@]}"; do
  read -r kind extension program tool_words tool_goal loop_goal <<< "$entry"
  folder="$work/real_$kind"
  link_copies "$work/src/one.$kind" "$folder" R "$extension" "$n_real"
  IFS='|' read -r -a words <<< "$tool_words"
  tool_command="$work/driver *.$extension"
  for word in "${words[@]}"; do tool_command+=" $(printf '%q' "$word")"; done
  (cd "$folder" && hyperfine -N --warmup 1 --runs "$runs" --export-csv "$work/real_$kind.csv" \
    --prepare 'rm -f descript.ion DESCRIPT.ION FILE_ID.DIZ' \
    -n vellumix "$installed *.$extension" \
    -n tool "$tool_command" \
    -n script "sh $top/bench/fold.sh $kind" >/dev/null 2>&1 </dev/null)
  real=$(ratio "$(mean "$work/real_$kind.csv" vellumix)" "$(mean "$work/real_$kind.csv" tool)")
  script=$(ratio "$(mean "$work/real_$kind.csv" vellumix)" "$(mean "$work/real_$kind.csv" script)")
  # The loop must give the same bytes, or the comparison means nothing.
  (cd "$folder" && rm -f descript.ion DESCRIPT.ION FILE_ID.DIZ && $installed "*.$extension" </dev/null >/dev/null 2>&1 &&
    mv descript.ion ours && sh "$top/bench/fold.sh" "$kind" && sort ours > a && sort DESCRIPT.ION > b &&
    cmp -s a b && [ -s a ]) && same="same bytes" || same="BYTES DIFFER"
  row "real job $kind" "N=$n_real $kind, installed $program vs bare ${words[0]}" "$real" \
    "at most $tool_goal" "$(at_most "$real" "$tool_goal")"
  if [ "$loop_goal" = "-" ]; then
    row "against a script" "the same vs sh+7-Zip+awk ($same)" "$script" "none"
  else
    verdict=$(at_most "$script" "$loop_goal")
    [ "$same" = "same bytes" ] || verdict="MISSED (bytes differ)"
    row "against a script" "the same vs sh+${words[0]}+awk ($same)" "$script" "at most $loop_goal" "$verdict"
  fi
done

# 4. Directory scale: 100 archives among many other names.
for others in "$n_scale_small" "$n_scale_large"; do
  make_archives "$work/scale$others" 100
  (cd "$work/scale$others" && seq 1 "$others" | sed 's/^/other/' | xargs touch)
done
(cd "$work" && hyperfine -N --warmup 1 --runs "$runs" --export-csv "$work/scale.csv" \
  --prepare "rm -f $work/scale$n_scale_small/descript.ion $work/scale$n_scale_large/descript.ion" \
  -n small "env PATH=$work/bin $vellumix scale$n_scale_small/*.ZIP" \
  -n large "env PATH=$work/bin $vellumix scale$n_scale_large/*.ZIP" >/dev/null 2>&1 </dev/null)
scale=$(ratio "$(mean "$work/scale.csv" large)" "$(mean "$work/scale.csv" small)")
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
rss() {
  for run in 1 2 3; do
    (cd "$1" && rm -f descript.ion DESCRIPT.ION FILE_ID.DIZ &&
      PATH="$work/install/bin:/usr/bin:/bin" /usr/bin/time -f %M "$work/install/bin/vellumix" 'M*.*' </dev/null 2>&1 >/dev/null | tail -n 1)
  done | sort -n | sed -n 2p
}
rss_small=$(rss "$work/memory$n_memory_small"); rss_large=$(rss "$work/memory$n_memory_large")
memory_verdict=$(awk -v k="$rss_large" -v s="$rss_small" 'BEGIN { print (k <= 2048 && s <= 2048) ? "met" : "MISSED" }')
row "memory, job" "peak RSS of any process, $n_memory_large vs $n_memory_small names (KiB: $rss_large, $rss_small)" \
  "$(ratio "$rss_large" "$rss_small")" "at most 2048 KiB" "$memory_verdict"
# A child's peak as wait4 reports it starts from its parent's at exec, which
# the kernel counts only approximately: whether vellumix's own memory is
# flat is read from /proc by a stand-in while vellumix waits for it (the
# largest VmHWM it saw over the run).
mkdir -p "$work/hwm"
cc -O2 -static -o "$work/hwm/pkunzip.exe" "$top/bench/hwm_stand_in.c"
cp "$work/hwm/pkunzip.exe" "$work/hwm/arj.exe"; cp "$work/hwm/pkunzip.exe" "$work/hwm/lha.exe"
own_peak() {
  rm -f "$work/hwm.log"
  (cd "$1" && rm -f descript.ion DESCRIPT.ION FILE_ID.DIZ &&
    BENCH_HWM_LOG="$work/hwm.log" PATH="$work/hwm" "$vellumix" 'M*.*' </dev/null >/dev/null 2>&1 || true)
  sort -n "$work/hwm.log" | tail -n 1
}
own_small=$(own_peak "$work/memory$n_memory_small"); own_large=$(own_peak "$work/memory$n_memory_large")
own=$(ratio "$own_large" "$own_small")
row "memory, vellumix" "its own VmHWM, $n_memory_large vs $n_memory_small names (KiB: $own_large, $own_small)" \
  "$own" "within 1.05" "$(at_most "$own" 1.05)"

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
echo "vellumix benchmark, $(date -u +%Y-%m-%d), $(nproc) CPUs, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
if [ "$tiny" = 1 ]; then
  echo "Tiny sizes: these figures only show that the benchmark runs; they are no measurement, and no goal is judged."
  printf '| %-18s | %-58s | %-10s |\n' figure workload result
  printf '|%s|%s|%s|\n' -------------------- ------------------------------------------------------------ ------------
else
  printf '| %-18s | %-58s | %-10s | %-28s | %s |\n' figure workload result goal verdict
  printf '|%s|%s|%s|%s|%s|\n' -------------------- ------------------------------------------------------------ ------------ ------------------------------ ---------
fi
for line in "${table[@]}"; do echo "$line"; done
