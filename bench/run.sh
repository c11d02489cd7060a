#!/usr/bin/env bash
# vellumix's benchmark: builds it with optimisation, makes its workloads in a
# temporary folder, and prints each figure as a ratio measured side by side
# in the same run. bench/run.sh --tiny runs every figure on tiny sizes (the
# test command does, so that the benchmark cannot rot).
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
tiny=0
[ "${1:-}" = "--tiny" ] && tiny=1

if [ "$tiny" = 1 ]; then
  n_overhead=20; n_real=10; n_scale_small=200; n_scale_large=2000; n_memory_large=200; runs=2
else
  n_overhead=1000; n_real=500; n_scale_small=10000; n_scale_large=100000; n_memory_large=10000; runs=5
fi

for tool in hyperfine strace zip unzip /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "bench: $tool is needed (Debian: hyperfine strace zip unzip time)" >&2; exit 1; }
done

build="$top/build-bench"
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVELLUMIX_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cc -O2 -static -o "$work/stand-in" "$top/bench/stand_in.c"
cc -O2 -o "$work/driver" "$top/bench/driver.c"
mkdir -p "$work/bin"
cp "$work/stand-in" "$work/bin/pkunzip.exe"
vellumix="$build/vellumix"

# mean TIME of command NAME from a hyperfine CSV export
mean() { awk -F, -v name="$2" 'NR > 1 && $1 == name { print $2 }' "$1"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
table=()
row() { table+=("$(printf '| %-16s | %-44s | %-10s | %s |' "$1" "$2" "$3" "$4")"); }

make_archives() { # FOLDER COUNT: empty archives for the stand-in
  mkdir -p "$1"
  (cd "$1" && for i in $(seq 1 "$2"); do : > "A$i.ZIP"; done)
}

# 1. Own overhead: vellumix against a driver that only spawns the stand-in.
make_archives "$work/overhead" "$n_overhead"
(cd "$work/overhead" && hyperfine -N --warmup 1 --runs "$runs" --export-csv "$work/overhead.csv" \
  --prepare 'rm -f DESCRIPT.ION' \
  -n vellumix "env PATH=$work/bin $vellumix *.ZIP" \
  -n driver "$work/driver $work/bin/pkunzip.exe -o {} file_id.diz" >/dev/null 2>&1 </dev/null)
overhead=$(ratio "$(mean "$work/overhead.csv" vellumix)" "$(mean "$work/overhead.csv" driver)")
row "own overhead" "N=$n_overhead, compiled stand-in vs spawn-only driver" "$overhead" "at most 1.05"

# 2 and 3. Real zip archives through the installed pkunzip.exe; the bare
# unzip it runs; and the shell loop a user would write.
mkdir -p "$work/real/src"
printf 'Real tool 1.0\r\nDoes  things, and does them\r\nwell enough for anyone.\r\n' > "$work/real/src/FILE_ID.DIZ"
(cd "$work/real/src" && for i in $(seq 1 "$n_real"); do zip -q -X "../R$i.ZIP" FILE_ID.DIZ; done)
rm -rf "$work/real/src"
cmake --install "$build" --prefix "$work/install" >/dev/null
(cd "$work/real" && hyperfine -N --warmup 1 --runs "$runs" --export-csv "$work/real.csv" \
  --prepare 'rm -rf DESCRIPT.ION FILE_ID.DIZ out' \
  -n vellumix "env PATH=$work/install/bin:/usr/bin:/bin $work/install/bin/vellumix *.ZIP" \
  -n unzip "$work/driver unzip -o -C -P '' {} file_id.diz -d out" \
  -n script "sh $top/bench/fold.sh" >/dev/null 2>&1 </dev/null)
real=$(ratio "$(mean "$work/real.csv" vellumix)" "$(mean "$work/real.csv" unzip)")
script=$(ratio "$(mean "$work/real.csv" vellumix)" "$(mean "$work/real.csv" script)")
# The script must give the same bytes, or the comparison means nothing.
(cd "$work/real" && rm -f DESCRIPT.ION && PATH="$work/install/bin:/usr/bin:/bin" "$work/install/bin/vellumix" '*.ZIP' \
  </dev/null >/dev/null 2>&1 && mv DESCRIPT.ION ours && sh "$top/bench/fold.sh" && sort ours > a && sort DESCRIPT.ION > b && cmp -s a b) \
  && same="same bytes" || same="BYTES DIFFER"
row "real job" "N=$n_real zip, installed pkunzip.exe vs bare unzip" "$real" "at most 1.20"
row "against a script" "the same archives vs sh+unzip+awk ($same)" "$script" "at most 0.70"

# 4. Directory scale: 100 archives among many other names.
for others in "$n_scale_small" "$n_scale_large"; do
  make_archives "$work/scale$others" 100
  (cd "$work/scale$others" && seq 1 "$others" | sed 's/^/other/' | xargs touch)
done
(cd "$work" && hyperfine -N --warmup 1 --runs "$runs" --export-csv "$work/scale.csv" \
  --prepare "rm -f $work/scale$n_scale_small/DESCRIPT.ION $work/scale$n_scale_large/DESCRIPT.ION" \
  -n small "env PATH=$work/bin $vellumix scale$n_scale_small/*.ZIP" \
  -n large "env PATH=$work/bin $vellumix scale$n_scale_large/*.ZIP" >/dev/null 2>&1 </dev/null)
scale=$(ratio "$(mean "$work/scale.csv" large)" "$(mean "$work/scale.csv" small)")
calls() { # system calls of vellumix itself other than reading the directory
  (cd "$work" && rm -f "$1/DESCRIPT.ION" && PATH="$work/bin" /usr/bin/strace -c -o "$work/calls.txt" "$vellumix" "$1/*.ZIP" \
    </dev/null >/dev/null 2>&1 || true)
  awk '$NF != "getdents64" && $NF != "total" && $4 ~ /^[0-9]+$/ { n += $4 } END { print n + 0 }' "$work/calls.txt"
}
calls_small=$(calls "scale$n_scale_small"); calls_large=$(calls "scale$n_scale_large")
row "directory scale" "100 among $n_scale_large vs among $n_scale_small names" "$scale" \
  "calls besides getdents64: $calls_large vs $calls_small"

# 5. Memory: peak RSS for few and for many archives, in folders of the same
# size (a large folder fills the directory buffers, whatever N is), the
# median of three runs.
make_archives "$work/memory_small" 10
(cd "$work/memory_small" && seq 11 "$n_memory_large" | sed 's/^/other/' | xargs -r touch)
make_archives "$work/memory_large" "$n_memory_large"
rss() {
  for run in 1 2 3; do
    (cd "$1" && rm -f DESCRIPT.ION && PATH="$work/bin" /usr/bin/time -f %M "$vellumix" '*.ZIP' </dev/null 2>&1 >/dev/null | tail -n 1)
  done | sort -n | sed -n 2p
}
rss_small=$(rss "$work/memory_small"); rss_large=$(rss "$work/memory_large")
row "memory" "peak RSS, N=$n_memory_large vs N=10 (KiB: $rss_large, $rss_small)" \
  "$(ratio "$rss_large" "$rss_small")" "within 1.05, at most 2048 KiB"

# 6. System calls on one found name with a 2,000-byte FILE_ID.DIZ.
mkdir -p "$work/calls/bin"
head -c 2000 /dev/zero | tr '\0' 'x' | fold -w 38 | sed 's/$/\r/' > "$work/calls/diz"
printf '#!/bin/sh\ncp diz FILE_ID.DIZ\n' > "$work/calls/bin/pkunzip.exe"; chmod +x "$work/calls/bin/pkunzip.exe"
: > "$work/calls/ONE.ZIP"
(cd "$work/calls" && PATH="$work/calls/bin:/usr/bin:/bin" /usr/bin/strace -o "$work/trace.txt" -e trace=openat,read,write "$vellumix" ONE.ZIP \
  </dev/null >/dev/null 2>&1 || true)
reads=$(awk '/openat\(.*"FILE_ID.DIZ"/ { split($0, p, "= "); fd = p[2] } fd != "" && $0 ~ "^read\\(" fd "," { n++ } END { print n + 0 }' "$work/trace.txt")
writes=$(awk '/openat\(.*"DESCRIPT.ION"/ { split($0, p, "= "); fd = p[2] } fd != "" && $0 ~ "^write\\(" fd "," { n++ } END { print n + 0 }' "$work/trace.txt")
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
  row "DOS size" "VELLUMIX.COM; free memory the stand-in saw: ${free:-n/a} KiB" "$size bytes" "at most 16384"
fi

echo
echo "vellumix benchmark, $(date -u +%Y-%m-%d), $(nproc) CPUs, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
[ "$tiny" = 1 ] && echo "(tiny sizes: a check that the benchmark runs, not a measurement)"
printf '| %-16s | %-44s | %-10s | %s |\n' figure workload result goal
printf '|%s|%s|%s|%s|\n' ------------------ ---------------------------------------------- ------------ ------
for line in "${table[@]}"; do echo "$line"; done
