#!/usr/bin/env bash
# Builds vellumix and its extractor programs, then runs it.
#   scripts/run.sh            on a copy of the bundled demo, in a temporary
#                             folder that is removed at the end, and shows
#                             the descript.ion it made
#   scripts/run.sh 'PATTERN'  on the file specification given, from the
#                             current folder
set -euo pipefail
here=$(pwd)
top="$(cd "$(dirname "$0")/.." && pwd)"
# What building and the extractor programs need (Debian packages).
bash "$top/scripts/install-packages.sh" g++ cmake make zlib1g-dev liblhasa-dev unzip p7zip-full

# What an install takes is built (the programs, the compressed manual pages,
# VELLUMIX.COM), not the tests, so that `cmake --install build` works after
# this script; each target is named as it is done, and the whole output is
# kept for when the build fails.
echo "Building vellumix and its extractor programs in $top/build"
echo "(a first build takes a minute or so)"
mkdir -p "$top/build"
build_log="$top/build/run-build.log"
if ! (cmake -S "$top" -B "$top/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo &&
  cmake --build "$top/build" -j"$(nproc)" --target vellumix_installable) 2>&1 |
  tee "$build_log" | awk '/Build files have been written/ { print "  configured"; fflush() }
    /Built target/ { sub(/.*Built target /, "  built "); print; fflush() }'; then
  tail -n 30 "$build_log"
  echo "The build failed; its whole output is in $build_log"
  exit 1
fi
echo
# The extractor programs of the build come first on PATH.
export PATH="$top/build/extractors:$PATH"

if [ "$#" -gt 0 ]; then
  cd "$here"
  exec "$top/build/vellumix" "$@"
fi

demo=$(mktemp -d)
trap 'cd / && rm -rf "$demo"' EXIT
cp "$top"/demo/* "$demo"/
cd "$demo"
echo "The demo folder $demo holds:"
ls -l
echo
echo "Running: vellumix '*.*'   (press a key at the notice for NODESC.ZIP)"
sleep 2
status=0
"$top/build/vellumix" '*.*' || status=$?
echo
echo "vellumix ended with status $status; descript.ion (now hidden) holds:"
echo
"$top/scripts/show-descript.sh"
echo
echo "The demo folder $demo is removed now; to keep a list, run"
echo "scripts/run.sh '*.*' in a folder of archives of your own."
