#!/usr/bin/env bash
# Builds the libFuzzer targets with clang++ (AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for a bounded time from the seed
# corpus kept in tests/fuzz/corpus (and, for the readers, the archives in
# tests/fixtures); new inputs go to a temporary folder, so the repository's
# corpus stays as it is. A crash fails the run and leaves its input
# (crash-*) in build-fuzz/ to become a regular test case.
#   tests/fuzz/run.sh [SECONDS]     (20 by default)
set -euo pipefail
top="$(cd "$(dirname "$0")/../.." && pwd)"
seconds=${1:-20}
CXX=clang++ cmake -S "$top" -B "$top/build-fuzz" -DVELLUMIX_FUZZ=ON >/dev/null
cmake --build "$top/build-fuzz" -j"$(nproc)" >/dev/null
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for target in packer listed names dos_names dos_exec zip_reader arj_reader lzh_reader; do
  mkdir -p "$scratch/$target"
  # The readers start from the archives of other writers as well.
  seeds=("$top/tests/fuzz/corpus/$target")
  [ -d "$top/tests/fixtures/${target%_reader}" ] && seeds+=("$top/tests/fixtures/${target%_reader}")
  (cd "$top/build-fuzz" && ./tests/fuzz/fuzz_$target -max_total_time="$seconds" -max_len=1048576 \
      -rss_limit_mb=2048 -print_final_stats=1 "$scratch/$target" "${seeds[@]}" \
      >"$scratch/$target.log" 2>&1) || { tail -40 "$scratch/$target.log"; echo "fuzz_$target: FAILED"; exit 1; }
  runs=$(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$scratch/$target.log" | grep -o '[0-9]*$')
  echo "fuzz_$target: ${runs:-?} inputs in ${seconds} s, no crash"
done
