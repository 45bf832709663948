#!/usr/bin/env bash
# Unpacks the i386 runtime libraries the i386 build ships beside its runtime adapter: the Boehm
# runtime and the runtime's native helper. Neither can be installed next to the host's amd64
# copies, so they are downloaded as packages and unpacked into a folder of the build tree.
#   Tools/fetch-i386-mono.sh <destination folder>
# Safe to run again: it does nothing when both libraries are there.
set -euo pipefail
dest="${1:?usage: fetch-i386-mono.sh <destination folder>}"
boehm="$dest/usr/lib/libmonoboehm-2.0.so.1"
native="$dest/usr/lib/libmono-native.so.0"
if [ -e "$boehm" ] && [ -e "$native" ]; then
  exit 0
fi
# The packages must match the installed amd64 runtime, whose headers the adapter compiles with.
version="$(dpkg-query -W -f='${Version}' libmonoboehm-2.0-1:amd64 2>/dev/null || true)"
if [ -z "$version" ]; then
  echo "fetch-i386-mono: libmonoboehm-2.0-1 (amd64) is not installed: run Tools/install-deps.sh" >&2
  exit 1
fi
work="$(mktemp -d)"
chmod 755 "$work"  # apt downloads as its own user
trap 'rm -rf "$work"' EXIT
for package in libmonoboehm-2.0-1 mono-runtime-common; do
  deb="$(ls /var/cache/apt/archives/${package}_*_i386.deb 2>/dev/null | grep -F "_${version//:/%3a}_" | head -n1 || true)"
  if [ -z "$deb" ]; then
    if ! (cd "$work" && apt-get download -qq "$package:i386=$version"); then
      # A fresh machine may not have read the i386 package lists yet.
      sudo=""
      if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
      $sudo apt-get update -qq
      (cd "$work" && apt-get download -qq "$package:i386=$version") || {
        echo "fetch-i386-mono: could not download $package:i386 $version" >&2
        exit 1
      }
    fi
    deb="$(ls "$work"/${package}_*_i386.deb | head -n1)"
  fi
  dpkg -x "$deb" "$work/root"
done
mkdir -p "$dest/usr/lib"
cp -a "$work/root/usr/lib/." "$dest/usr/lib/"
if [ -d "$work/root/etc" ]; then
  mkdir -p "$dest/etc"
  cp -a "$work/root/etc/." "$dest/etc/"
fi
# The managed class libraries are the same for both architectures: the unpacked tree reads the
# host's, so that a runtime rooted here finds its corlib and, through "$mono_libdir", the i386
# native helper.
[ -e "$dest/usr/lib/mono" ] || ln -s /usr/lib/mono "$dest/usr/lib/mono"
test -e "$boehm" && test -e "$native"
