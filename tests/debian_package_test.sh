#!/usr/bin/env bash
# The Debian package: built with cpack from the build folder, its Depends
# those of the libraries the programs are linked to, checked by lintian (no
# error, no warning, no overrides), installed with dpkg -i into the real
# system, every program in it checked by hardening-check, run on the
# bundled demo, removed with dpkg -r, and nothing of it left behind. It
# changes the system, so it runs only when VELLUMIX_SYSTEM_TESTS=1
# (scripts/test.sh, as root, one test at a time) and never over a vellumix
# that is installed already.
#   debian_package_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
source=$2
skip=77
if [ "${VELLUMIX_SYSTEM_TESTS:-}" != 1 ]; then
  echo "skipped: changes the system; scripts/test.sh runs it with VELLUMIX_SYSTEM_TESTS=1"
  exit $skip
fi
# Under CI (CI=true) the package is tested whenever it is asked for: a
# machine that cannot is a failure, not a skip.
unable=$skip
[ "${CI:-}" = true ] && unable=1
if [ "$(id -u)" -ne 0 ] || ! command -v dpkg >/dev/null; then
  echo "skipped: needs root and dpkg"
  exit $unable
fi
if dpkg-query -W -f='${Status}' vellumix 2>/dev/null | grep -q installed ||
  [ -e /usr/bin/vellumix ] || [ -e /usr/bin/pkunzip.exe ]; then
  echo "skipped: a vellumix is installed already; it is left alone"
  exit $unable
fi

work=$(mktemp -d)
installed=no
clean_up() {
  [ "$installed" = yes ] && dpkg -r vellumix >/dev/null 2>&1
  rm -rf "$work"
}
trap clean_up EXIT
fail() {
  echo "FAILED: $*"
  exit 1
}

(cd "$build" && cpack -G DEB -B "$work/package" >"$work/cpack.log" 2>&1) ||
  { cat "$work/cpack.log"; fail "cpack -G DEB"; }
deb=$(ls "$work"/package/vellumix_*.deb)
[ "$(dpkg-deb -f "$deb" Package)" = vellumix ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Recommends)" = "unzip, p7zip-full" ] || fail "recommends"
# dpkg-shlibdeps' Depends: the C library, zlib and liblhasa, each with the
# least version that the programs need, so that their updates reach them.
depends=$(dpkg-deb -f "$deb" Depends)
[ "$(echo "$depends" | tr ',' '\n' | sed 's/^ *\([^ ]*\).*/\1/' | sort | tr '\n' ' ')" = \
  "libc6 liblhasa0 zlib1g " ] || fail "depends: $depends"
[[ "$depends" =~ zlib1g\ \(\>=\ [0-9] ]] || fail "no least zlib1g version in: $depends"
dpkg-deb -c "$deb" | awk '{ print $6 }' | sed 's|^\./|/|' | grep -v '/$' | sort >"$work/files"
expected=(/usr/bin/vellumix /usr/bin/vellumix-extract /usr/bin/pkunzip.exe /usr/bin/arj.exe
  /usr/bin/lha.exe /usr/share/man/man1/vellumix.1.gz /usr/share/man/man1/vellumix-extract.1.gz
  /usr/share/doc/vellumix/readme.1st /usr/share/doc/vellumix/copyright
  /usr/share/doc/vellumix/changelog.gz)
[ -e "$build/dos/VELLUMIX.COM" ] && expected+=(/usr/share/vellumix/VELLUMIX.COM) # x86 hosts
for file in "${expected[@]}"; do
  grep -qx "$file" "$work/files" || fail "$file is not in the package"
done

# Debian's own checks of a binary package: any error or warning fails the
# test, and nothing is overridden.
grep -q '^/usr/share/lintian/' "$work/files" && fail "the package overrides lintian"
command -v lintian >/dev/null || fail "lintian is not installed (scripts/test.sh installs it)"
lintian --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1 ||
  { cat "$work/lintian.log"; fail "lintian"; }
! grep -q '^[EW]: ' "$work/lintian.log" || { cat "$work/lintian.log"; fail "lintian"; }
[ "$(dpkg-deb --fsys-tarfile "$deb" | tar -xOf - ./usr/share/doc/vellumix/changelog.gz |
  gzip -dc | sed -n '1s/^vellumix (\([^)]*\)).*/\1/p')" = "$(dpkg-deb -f "$deb" Version)" ] ||
  fail "the changelog's version is not the package's"

dpkg -i "$deb" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg -i"; }
installed=yes
for program in vellumix vellumix-extract; do
  # Stripped: no symbol table, no debug information.
  ! readelf -S "/usr/bin/$program" | grep -q '\.symtab\|\.debug_' || fail "$program is not stripped"
done
[ "$(readlink /usr/bin/pkunzip.exe)" = vellumix-extract ] || fail "pkunzip.exe link"
# Every ELF program installed is built as Debian builds: PIE, stack
# protector, FORTIFY_SOURCE, full RELRO and immediate binding. Control flow
# marks are asked for only where the C library's start files carry them:
# the linker marks a program only when every object it links is marked, and
# Debian 12's Scrt1.o is not, so that no program linked there has them.
command -v hardening-check >/dev/null ||
  fail "hardening-check is not installed (devscripts; scripts/test.sh installs it)"
compiler=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$build/CMakeCache.txt")
hardening=()
readelf -n "$("$compiler" -print-file-name=Scrt1.o)" | grep -q 'x86 feature: IBT, SHSTK' ||
  hardening+=(--nocfprotection)
checked=0
while read -r file; do
  [ -f "$file" ] && [ ! -L "$file" ] && [ "$(head -c 4 "$file")" = $'\177ELF' ] || continue
  hardening-check "${hardening[@]}" "$file" >"$work/hardening.log" 2>&1 ||
    { cat "$work/hardening.log"; fail "hardening-check $file"; }
  checked=$((checked + 1))
done <"$work/files"
[ "$checked" -ge 2 ] || fail "hardening-check saw $checked programs, not vellumix and vellumix-extract"
[ "$(man -w vellumix)" = /usr/share/man/man1/vellumix.1.gz ] || fail "man does not find vellumix(1)"
[ "$(man -w pkunzip.exe)" = /usr/share/man/man1/vellumix-extract.1.gz ] || fail "man pkunzip.exe"
/usr/bin/vellumix --help | grep -q '/usr/share/doc/vellumix/readme\.1st' ||
  fail "--help does not point at the installed readme.1st"
usage=$(/usr/bin/vellumix 2>&1) && fail "the usage ended with status 0"
[[ "$usage" == *"readme.1st: /usr/share/doc/vellumix/readme.1st "* ]] ||
  fail "the usage does not say where readme.1st is: $usage"

# The demo, through the installed extractor programs alone.
mkdir "$work/demo"
cp "$source"/demo/* "$work/demo"/
status=0
(cd "$work/demo" && PATH=/usr/bin:/bin vellumix '*.*' </dev/null >"$work/out" 2>"$work/err") || status=$?
[ "$status" -eq 0 ] || fail "the demo run ended with $status: $(cat "$work/err")"
notices=$'NODESC.ZIP has no file_id.diz\nvellumix: 3 described, 1 without file_id.diz'
[ "$(cat "$work/err")" = "$notices" ] || fail "notices: $(cat "$work/err")"
list="$work/demo/descript.ion"
printf 'QUICKDIR.ARJ QUICKDIR\3771.3%28sDirectory\377lister\377with\377colours%11s' "" "" >"$work/entry"
printf 'and\3778.3\377name\377sorting.%19s\r\n' "" >>"$work/entry"
grep -a '^QUICKDIR.ARJ ' "$list" | cmp -s - "$work/entry" || fail "the QUICKDIR.ARJ entry"
for name in ANSIVIEW.ZIP LHTOOLS.LZH; do
  [ "$(grep -ac "^$name " "$list")" -eq 1 ] || fail "no entry for $name"
done
[ "$(wc -l <"$list")" -eq 3 ] || fail "the list holds other than three entries"

dpkg -r vellumix >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg -r"; }
installed=no
while read -r file; do
  [ ! -e "$file" ] && [ ! -L "$file" ] || fail "$file is left after dpkg -r"
done <"$work/files"
for folder in /usr/share/vellumix /usr/share/doc/vellumix; do
  [ ! -e "$folder" ] || fail "$folder is left after dpkg -r"
done
dpkg-query -W -f='${Status}' vellumix 2>/dev/null | grep -q ' installed' && fail "still installed"
echo "built, installed, ran on the demo and removed: $(basename "$deb")"
