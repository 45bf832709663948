#!/usr/bin/env bash
# Unpacks the i386 copy of the polygon tessellator library (libtess2-tulip-5.4) into a folder of
# the build tree. Debian's i386 and amd64 packages of it cannot be installed side by side, so the
# host build uses the installed amd64 one and the i386 build this unpacked copy.
#   Tools/fetch-i386-tess2.sh <destination folder>
# Safe to run again: it does nothing when the library is there.
set -euo pipefail
dest="${1:?usage: fetch-i386-tess2.sh <destination folder>}"
package=libtess2-tulip-5.4
library="$dest/usr/lib/i386-linux-gnu/libtess2-tulip-5.4.so"
if [ -e "$library" ]; then
  exit 0
fi
work="$(mktemp -d)"
chmod 755 "$work"  # apt downloads as its own user
trap 'rm -rf "$work"' EXIT
deb="$(ls /var/cache/apt/archives/${package}_*_i386.deb 2>/dev/null | head -n1 || true)"
if [ -z "$deb" ]; then
  if ! (cd "$work" && apt-get download -qq "$package:i386"); then
    # A fresh machine may not have read the i386 package lists yet.
    sudo=""
    if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
    $sudo apt-get update -qq
    (cd "$work" && apt-get download -qq "$package:i386") || {
      echo "fetch-i386-tess2: could not download $package:i386" >&2
      exit 1
    }
  fi
  deb="$(ls "$work"/${package}_*_i386.deb | head -n1)"
fi
dpkg -x "$deb" "$work/root"
mkdir -p "$dest/usr/lib"
cp -a "$work/root/usr/lib/." "$dest/usr/lib/"
test -e "$library"
