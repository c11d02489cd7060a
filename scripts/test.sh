#!/usr/bin/env bash
# Installs what the tests need (Debian packages), builds vellumix twice (a
# release build, which also proves the core freestanding, and a test build
# under AddressSanitizer and UndefinedBehaviorSanitizer) and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

# zip and arj make the test archives; unzip and p7zip-full are what the
# extractor programs run.
# mandoc and man-db check the manual page; lintian checks the Debian package
# and devscripts' hardening-check its programs; dosbox runs VELLUMIX.COM and
# mtools makes the FAT image it runs on.
# hyperfine, strace and time run the benchmark once on tiny sizes; clang
# and its runtime build the fuzz targets; e2fsprogs has chattr for a folder
# that even root cannot write.
packages=(g++ cmake make libgtest-dev zip unzip arj p7zip-full mandoc man-db dosbox mtools
  hyperfine strace time clang libclang-rt-14-dev e2fsprogs lintian devscripts)
packages+=(zlib1g-dev liblhasa-dev lhasa)  # the extractor program reads zip with zlib, lzh and arj with liblhasa; lhasa is the tests' and the benchmark's reference for lzh
packages+=(libunicorn-dev)  # the strict DOS model runs VELLUMIX.COM on the Unicorn CPU emulator
packages+=(python3)  # the benchmark's zipfile peer and its mixed file area
bash scripts/install-packages.sh "${packages[@]}"
# The Windows build under wine, installed on its own so that a machine
# without them still runs the rest (and says that it skipped the suite).
# Under CI (CI=true) nothing is skipped: a suite that cannot be built or run
# fails the run.
# debian-archive-keyring checks the lhasa source package that the Windows
# extractor programs' liblhasa is built from (scripts/fetch-lhasa-source.sh).
windows_packages=(g++-mingw-w64-x86-64-posix wine wine64 libz-mingw-w64-dev googletest debian-archive-keyring)
windows_suite=yes
if ! bash scripts/install-packages.sh "${windows_packages[@]}"; then
  if [ "${CI:-}" = true ]; then
    echo "FAILED: the Windows suite (the mingw-w64 cross compiler or wine could not be installed)" >&2
    exit 1
  fi
  windows_suite=no
fi

jobs=$(nproc)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELLUMIX_TESTS=ON
cmake --build build -j"$jobs"
cmake -S . -B build-check -DCMAKE_BUILD_TYPE=Debug -DVELLUMIX_SANITIZE=ON -DVELLUMIX_TESTS=ON
cmake --build build-check -j"$jobs"

(cd build && ctest --output-on-failure --no-tests=error -j"$jobs" -LE system)
(cd build-check && ctest --output-on-failure --no-tests=error -j"$jobs" -LE system)

# Tests that change the system (the Debian package, installed with dpkg -i
# and removed again), one at a time and with nothing else running.
(cd build && VELLUMIX_SYSTEM_TESTS=1 ctest --output-on-failure --no-tests=error -L system)

# The Windows suite: vellumix.exe and its tests, cross-built, under wine.
if [ "$windows_suite" = yes ]; then
  bash scripts/test-windows.sh
else
  echo "SKIPPED: the Windows suite (the mingw-w64 cross compiler or wine could not be installed)"
fi

# The fuzz targets, each for a bounded time.
bash tests/fuzz/run.sh 20

# The benchmark, once on tiny sizes, so that it cannot rot.
bash bench/run.sh --tiny
