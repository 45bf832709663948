#!/usr/bin/env bash
# Installs everything the build and the tests need on a fresh Debian machine (i386 product on an
# x86-64 host). Safe to run again: it does nothing but a quick check when all is present.
set -euo pipefail

# qemu-user runs the i386 programs on hosts whose kernel cannot execute them (see CMakeLists.txt).
PACKAGES=(
  g++-multilib gcc-multilib cmake ninja-build ccache
  libgtest-dev:i386 libgmock-dev:i386 libbenchmark-dev:i386
  lib32asan8 lib32ubsan1
  rapidjson-dev libxxhash-dev:i386 zlib1g-dev:i386 libtinyxml-dev:i386 libssl-dev:i386
  qemu-user
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $SUDO dpkg --add-architecture i386
  missing+=("${PACKAGES[@]}")
fi

if [ "${#missing[@]}" -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
