#!/usr/bin/env bash
# The same as Tools/test.sh, with AddressSanitizer and UndefinedBehaviorSanitizer, in build-asan.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-asan
bash Tools/install-deps.sh
cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/i386-toolchain.cmake \
  -DKAVRI_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
cmake --build "$build"
# Under qemu's user-mode emulator the leak checker's thread suspension never returns, and the
# mappings that recycle the quarantine land where the sanitizer's shadow cannot describe them:
# leave both off there (address and undefined-behaviour checks still run).
if grep -q '^KAVRI_EMULATOR:STRING=.' "$build/CMakeCache.txt"; then
  export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0:quarantine_size_mb=0}"
fi
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
