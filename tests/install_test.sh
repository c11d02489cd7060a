#!/usr/bin/env bash
# What `cmake --install` puts in place, into a scratch prefix: stripped
# programs, the three extractor links (and every file) in
# install_manifest.txt, VELLUMIX.COM in share/vellumix, the compressed
# manual pages, the copyright file, --help pointing at the installed
# readme.1st; that making the Debian package afterwards leaves the manifest
# alone, so that `xargs rm < build/install_manifest.txt` takes away what was
# installed and nothing else; and that a configure for a host that is not
# x86 leaves the DOS build off.
#   install_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAILED: $*"
  exit 1
}

prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log"; fail "cmake --install"; }
manifest="$build/install_manifest.txt"
for file in bin/vellumix bin/vellumix-extract bin/pkunzip.exe bin/arj.exe bin/lha.exe \
  share/man/man1/vellumix.1.gz share/man/man1/vellumix-extract.1.gz share/man/man1/pkunzip.exe.1.gz \
  share/man/man1/arj.exe.1.gz share/man/man1/lha.exe.1.gz share/doc/vellumix/readme.1st \
  share/doc/vellumix/copyright share/doc/vellumix/changelog.gz share/doc/vellumix/docs/linux.md; do
  grep -qx "$prefix/$file" "$manifest" || fail "$file is not in install_manifest.txt"
done
for name in pkunzip.exe arj.exe lha.exe; do
  [ "$(readlink "$prefix/bin/$name")" = vellumix-extract ] || fail "$name is no link to vellumix-extract"
  [ "$(readlink "$prefix/share/man/man1/$name.1.gz")" = vellumix-extract.1.gz ] ||
    fail "the manual page of $name is no link to vellumix-extract.1.gz"
done
for page in vellumix vellumix-extract; do
  gzip -dc "$prefix/share/man/man1/$page.1.gz" | cmp -s - "$source/$page.1" || fail "$page.1.gz"
done
! grep -q lintian "$manifest" || fail "the lintian overrides are installed outside the package"
if [ -e "$build/dos/VELLUMIX.COM" ]; then
  cmp -s "$build/dos/VELLUMIX.COM" "$prefix/share/vellumix/VELLUMIX.COM" || fail "VELLUMIX.COM"
  grep -qx "$prefix/share/vellumix/VELLUMIX.COM" "$manifest" || fail "VELLUMIX.COM not in the manifest"
fi
while read -r file; do
  [ -e "$file" ] || [ -L "$file" ] || fail "$file is in the manifest but not installed"
done <"$manifest"
for program in vellumix vellumix-extract; do
  ! readelf -S "$prefix/bin/$program" | grep -q '\.symtab\|\.debug_' || fail "$program is not stripped"
  # Nothing of the C++ library's: a guarded static or a thrown exception
  # would bring its shared library, and its pages, into every run.
  needed=$(readelf -d "$prefix/bin/$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | sort | tr '\n' ' ')
  case "$needed" in
    "" | "libc.so.6 liblhasa.so.0 libz.so.1 " | *libasan*) ;; # static, dynamic, the sanitizer build
    *) fail "$program needs $needed" ;;
  esac
done
"$prefix/bin/vellumix" --help | grep -qF "$prefix/share/doc/vellumix/readme.1st" ||
  fail "--help does not point at the installed readme.1st"

# The Debian package is made by an install of its own: the manifest still
# lists the prefix's files, and the uninstall recipe takes exactly those.
cp "$manifest" "$work/manifest"
(cd "$build" && cpack -G DEB -B "$work/package" >"$work/cpack.log" 2>&1) ||
  { cat "$work/cpack.log"; fail "cpack -G DEB"; }
cmp -s "$manifest" "$work/manifest" || fail "cpack rewrote install_manifest.txt"
xargs rm <"$manifest"
left=$(find "$prefix" ! -type d)
[ -z "$left" ] || fail "left after xargs rm < install_manifest.txt: $left"

# g++ -m16 needs an x86 host: elsewhere the DOS build is off unless asked for.
cmake -S "$source" -B "$work/arm" -DCMAKE_SYSTEM_NAME=Linux -DCMAKE_SYSTEM_PROCESSOR=aarch64 \
  -DVELLUMIX_TESTS=OFF >"$work/configure.log" 2>&1 || { cat "$work/configure.log"; fail "configure"; }
grep -qx 'VELLUMIX_DOS:BOOL=OFF' "$work/arm/CMakeCache.txt" || fail "the DOS build is on for aarch64"
echo "installed stripped, every file in the manifest and taken away by it after cpack; no DOS build by default on aarch64"
