#!/usr/bin/env bash
# Downloads and unpacks the Debian packages the built-in networks are trained on, once, into a
# cache outside the repository (default /work/cache/nolvo-data; override with NOLVO_DATA_CACHE).
# Only the packages listed in training/sources.txt are fetched; nothing else is used.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cache=${NOLVO_DATA_CACHE:-/work/cache/nolvo-data}
mkdir -p "$cache/debs" "$cache/root"
cd "$cache/debs"
grep -v '^#' "$here/sources.txt" | awk 'NF{print $1}' | while read -r pkg; do
  if [ -e "$cache/root/.done-$pkg" ]; then continue; fi
  ls "${pkg}"_*.deb >/dev/null 2>&1 || apt-get download -q "$pkg"
  deb=$(ls "${pkg}"_*.deb | head -1)
  dpkg-deb -x "$deb" "$cache/root/$pkg"
  touch "$cache/root/.done-$pkg"
  echo "unpacked $pkg"
done
