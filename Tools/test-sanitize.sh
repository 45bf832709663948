#!/usr/bin/env bash
# The same as Tools/test.sh, with AddressSanitizer and UndefinedBehaviorSanitizer, in build-asan.
set -euo pipefail
cd "$(dirname "$0")/.."
exec bash Tools/test.sh build-asan -DKAVRI_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
