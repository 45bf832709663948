#!/usr/bin/env bash
# The same as Tools/test.sh, with AddressSanitizer and UndefinedBehaviorSanitizer, in build-asan.
# Usage: Tools/test-sanitize.sh [--build-only]   (--build-only builds every program and runs none,
#                                                  so that a sanitizer build that stops linking is seen)
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-asan
build_only=0
if [ "${1:-}" = "--build-only" ]; then
  build_only=1
fi
bash Tools/install-deps.sh
cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/i386-toolchain.cmake \
  -DKAVRI_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
source Tools/build-or-explain.sh
kavri_build "$build"
if [ "$build_only" = 1 ]; then
  echo "test-sanitize.sh: built every program in $build"
  exit 0
fi
# Under qemu's user-mode emulator the leak checker's thread suspension never returns, and the
# mappings that recycle the quarantine land where the sanitizer's shadow cannot describe them:
# leave both off there (address and undefined-behaviour checks still run).
if grep -q '^KAVRI_EMULATOR:STRING=.' "$build/CMakeCache.txt"; then
  export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0:quarantine_size_mb=0}"
fi
# The leak check's suppressions (third-party libraries only) for every program, the player children
# the tests start included; the drivers they name stay mapped until exit (Tools/Sanitizer/).
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$(pwd)/Tools/lsan.supp}"
ctest --test-dir "$build" --output-on-failure -j "${CTEST_PARALLEL_LEVEL:-$(nproc)}"
