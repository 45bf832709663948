#!/usr/bin/env bash
# Installs the dependencies, configures and builds both configurations of the tree and runs every
# test of both, then the race checks:
#   build-host/  the host build (x86-64, native): every test;
#   build/       the i386 product: every test, natively where this host executes i386 programs,
#                else under qemu's user-mode emulator;
#   build-tsan/  the host build with ThreadSanitizer: the threaded suites (Tools/test-threads.sh).
# Each build also checks that data files written by the other read back byte-identically.
# Usage: Tools/test.sh [extra CMake arguments for both builds...]
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
source Tools/build-or-explain.sh
bash Tools/install-deps.sh
cmake -S . -B build-host -G Ninja -DKAVRI_PEER_BUILD_DIR="$root/build" "$@"
cmake -S . -B build -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/i386-toolchain.cmake -DKAVRI_PEER_BUILD_DIR="$root/build-host" "$@"
# Each step says how long it took, so that the slow one stands out.
timed() {
  local name=$1
  shift
  local at=$SECONDS
  local rc=0
  "$@" || rc=$?
  echo "[test.sh] $name: $((SECONDS - at)) s"
  return "$rc"
}
timed "host build" kavri_build build-host
timed "i386 build" kavri_build build
status=0
timed "host tests" ctest --test-dir build-host --output-on-failure -j "$(nproc)" || status=1
timed "i386 tests" ctest --test-dir build --output-on-failure -j "$(nproc)" || status=1
timed "race checks" bash Tools/test-threads.sh || status=1
exit "$status"
