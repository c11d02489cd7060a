#!/usr/bin/env bash
# Builds vellumix and runs it on the file specification given, in the
# current folder: scripts/run.sh '*.zip'
set -euo pipefail
here=$(pwd)
top="$(cd "$(dirname "$0")/.." && pwd)"
cmake -S "$top" -B "$top/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$top/build" -j"$(nproc)" >/dev/null
cd "$here"
exec "$top/build/vellumix" "$@"
