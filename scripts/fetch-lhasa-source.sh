#!/usr/bin/env bash
# Fetches the source of liblhasa that the Windows build compiles with the
# cross compiler: Debian's source package lhasa, through apt-get with an apt
# configuration of its own (its own deb-src entry, lists and cache, under
# the cache folder), so that nothing of the system's apt setup changes. apt
# checks the files against the signed Sources index; the orig tarball is
# then checked against cmake/lhasa-source.sha256 as well. Prints the
# tarball's full name on standard output; a tarball already in the cache
# that passes the check is used without the network.
# Usage: fetch-lhasa-source.sh [cache folder]
#   default cache folder: $VELLUMIX_CACHE, else ~/.cache/vellumix
set -euo pipefail
repository=$(cd "$(dirname "$0")/.." && pwd)
read -r sha256 tarball < "$repository/cmake/lhasa-source.sha256"
cache=${1:-${VELLUMIX_CACHE:-${XDG_CACHE_HOME:-${HOME:-/tmp}/.cache}/vellumix}}/lhasa-source
mkdir -p "$cache"
cache=$(cd "$cache" && pwd)

checked() {
  [ -f "$cache/download/$tarball" ] &&
    (cd "$cache/download" && echo "$sha256  $tarball" | sha256sum -c --status)
}

if ! checked; then
  # The deb-src entry: Debian's mirror, bookworm, whose lhasa 0.3.1 is the
  # source the recorded checksum is for (and the liblhasa the Linux build
  # links on bookworm).
  suite=bookworm
  keyring=/usr/share/keyrings/debian-archive-keyring.gpg
  [ -r "$keyring" ] || { echo "fetch-lhasa-source: $keyring is missing (package debian-archive-keyring)" >&2; exit 1; }
  rm -rf "$cache/apt" "$cache/download"
  mkdir -p "$cache/apt/sources.list.d" "$cache/apt/lists/partial" "$cache/apt/cache/archives/partial" \
    "$cache/download"
  : > "$cache/apt/sources.list"
  cat > "$cache/apt/sources.list.d/debian-source.sources" <<SOURCES
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: $suite
Components: main
Signed-By: $keyring
SOURCES
  apt_options=(-o "Dir::Etc::SourceList=$cache/apt/sources.list"
    -o "Dir::Etc::SourceParts=$cache/apt/sources.list.d"
    -o "Dir::State::Lists=$cache/apt/lists" -o "Dir::Cache=$cache/apt/cache")
  # As root apt downloads as its user _apt, which must be able to write here.
  if [ "$(id -u)" -eq 0 ] && id _apt >/dev/null 2>&1; then
    chown -R _apt "$cache/apt/lists" "$cache/download"
  fi
  apt-get "${apt_options[@]}" -q update >&2
  (cd "$cache/download" && apt-get "${apt_options[@]}" -q source --download-only lhasa >&2)
  if ! checked; then
    echo "fetch-lhasa-source: $tarball is missing or does not match cmake/lhasa-source.sha256" >&2
    exit 1
  fi
fi
echo "$cache/download/$tarball"
