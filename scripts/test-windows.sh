#!/usr/bin/env bash
# The Windows suite: builds vellumix.exe and its tests with the mingw-w64
# cross compiler in build-windows (cmake/mingw-w64-x86_64.cmake) and runs
# them under wine. scripts/test.sh runs it after installing the packages.
# The Windows extractor programs link liblhasa built here from Debian's
# source package, which scripts/fetch-lhasa-source.sh fetches.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
# liblhasa's source from Debian (a cache folder keeps it between runs); a
# machine without the network names a local copy with
# -DVELLUMIX_LHASA_SOURCE=.../lhasa_0.3.1.orig.tar.xz instead.
lhasa_source=$(bash scripts/fetch-lhasa-source.sh)
cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELLUMIX_TESTS=ON -DVELLUMIX_LHASA_SOURCE="$lhasa_source"
cmake --build build-windows -j"$jobs"
(cd build-windows && ctest --output-on-failure --no-tests=error -j"$jobs")
