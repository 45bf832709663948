#!/usr/bin/env bash
# Builds the libFuzzer programs (clang -m32 with AddressSanitizer and UndefinedBehaviorSanitizer)
# in build-fuzz and runs one of them on its committed corpus for a while. New inputs go to a
# scratch folder; copy the interesting ones into the committed corpus by hand.
# With --host the programs are built for the host (x86-64) in build-fuzz-host instead: targets
# that start the managed runtime are fuzzed there, since the runtime hangs under the emulator.
# Usage: Tools/fuzz.sh [--host] <Name> [seconds]     (the target of <Name>Fuzz.cpp)
#        Tools/fuzz.sh [--host] --build-all          (builds every fuzz program and runs none, so
#                                                    that a fuzz build that stops building is seen)
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-fuzz
toolchain=(-DCMAKE_TOOLCHAIN_FILE=cmake/i386-toolchain.cmake)
if [ "${1:-}" = "--host" ]; then
  build=build-fuzz-host
  toolchain=()
  shift
fi
name="${1:?usage: Tools/fuzz.sh [--host] <Name> [seconds] | Tools/fuzz.sh [--host] --build-all}"
seconds="${2:-60}"
cmake -S . -B "$build" -G Ninja "${toolchain[@]}" \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DKAVRI_FUZZ=ON -DCMAKE_BUILD_TYPE=Debug >/dev/null
if [ "$name" = "--build-all" ]; then
  targets=()
  while IFS= read -r source; do
    targets+=("$(basename "$source" .cpp)")
  done < <(find Runtime Modules Tools -name '*Fuzz.cpp' | sort)
  cmake --build "$build" --target "${targets[@]}"
  echo "fuzz.sh: built all ${#targets[@]} fuzz programs in $build"
  exit 0
fi
cmake --build "$build" --target "${name}Fuzz"
source_file="$(find Runtime Modules Tools -name "${name}Fuzz.cpp" 2>/dev/null | head -n1 || true)"
corpus="$(dirname "$source_file")/FuzzCorpus/${name}"
scratch="$build/corpus-${name}"
mkdir -p "$scratch"
runner=()
seeds=()
if grep -q '^KAVRI_EMULATOR:STRING=.' "$build/CMakeCache.txt"; then
  runner=(qemu-i386 -L /)
  # Under the emulator the leak checker never returns from suspending threads, the quarantine's
  # mappings trip an allocator check, and the fuzzer's own directory listing sees no files (so
  # the committed seeds are handed over by name).
  export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0:quarantine_size_mb=0}"
  if [ -d "$corpus" ]; then
    list="$(find "$corpus" -type f | sort | paste -sd, -)"
    [ -n "$list" ] && seeds=(-seed_inputs="$list")
  fi
  folders=("$scratch")
else
  folders=("$scratch")
  [ -d "$corpus" ] && folders+=("$corpus")
fi
"${runner[@]}" "$build/${name}Fuzz" -max_total_time="$seconds" -rss_limit_mb=2048 "${seeds[@]}" "${folders[@]}"
