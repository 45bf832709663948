#!/usr/bin/env bash
# Builds the player and the data builder, writes the demo game's data folder beside the player,
# runs the game in batch mode for a few seconds, shows its log and closes it like a user would.
# Usage: Tools/run-demo.sh [build-dir] [seconds]
# Exits 0 only when the log shows the first scene loaded and the player loop ran to the quit.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
build="${1:-build}"
seconds="${2:-3}"
[[ "$seconds" =~ ^[0-9]+$ ]] || { echo "run-demo: seconds must be a whole number" >&2; exit 1; }

fail() {
  echo "run-demo: $*" >&2
  exit 1
}

bash Tools/install-deps.sh || fail "installing the dependencies failed"
if [ -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" >/dev/null || fail "configuring $build failed"
else
  cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/i386-toolchain.cmake >/dev/null || fail "configuring $build failed"
fi
cmake --build "$build" --target KavriPlayer KavriDataBuilder || fail "building KavriPlayer and KavriDataBuilder failed"

build="$(cd "$build" && pwd)"
player="$build/KavriPlayer"
# The player finds its data folder from its own name: <executable>_Data beside it.
data="$build/KavriPlayer_Data"
log="$build/KavriPlayer.log"
home="$build/KavriDemoHome"

# The configure step decides whether i386 programs need the emulator on this host.
emulator="$(sed -n 's/^KAVRI_EMULATOR:[A-Z]*=//p' "$build/CMakeCache.txt" | tr ';' ' ')"

rm -rf "$data" "$log"
# shellcheck disable=SC2086
$emulator "$build/KavriDataBuilder" Demo/KavriDemo.json "$data" || fail "writing the demo data folder $data failed"

# Batch mode has no window to close: the player's batch event source delivers the window-close
# request after the given number of turns, which goes through the same quit sequence as a user
# closing the game. Two short runs measure the start-up and the turn rate on this host, so that
# the shown run lasts about the requested number of seconds.
mkdir -p "$home"
elapsed_ms=0
run_player() {
  local turns="$1" deadline="$2" start
  start=$(date +%s%N)
  # shellcheck disable=SC2086
  HOME="$home" timeout -s TERM -k 5 "$deadline" $emulator "$player" -batchmode -nographics -logfile "$log" \
    -test-quit-after-frames "$turns"
  local status=$?
  elapsed_ms=$(( ($(date +%s%N) - start) / 1000000 ))
  return "$status"
}

turns=1
run_player 1 120
status=$?
if [ "$status" -eq 0 ]; then
  single_ms=$elapsed_ms
  run_player 201 120
  status=$?
  if [ "$status" -eq 0 ]; then
    per_turn_us=$(( (elapsed_ms - single_ms) * 1000 / 200 ))
    [ "$per_turn_us" -lt 1 ] && per_turn_us=1
    turns=$(( (seconds * 1000 - single_ms) * 1000 / per_turn_us ))
    [ "$turns" -lt 100 ] && turns=100
    [ "$turns" -gt 10000000 ] && turns=10000000
    run_player "$turns" $(( seconds * 10 + 60 ))
    status=$?
  fi
fi

echo "---- $log ----"
cat "$log" 2>/dev/null
echo "---- end of log ----"

if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
  fail "the player did not end by itself within its deadline"
elif [ "$status" -gt 128 ]; then
  fail "the player ended by signal $((status - 128))"
elif [ "$status" -ne 0 ]; then
  fail "the player exited with status $status"
fi
[ -s "$log" ] || fail "the player wrote no log to $log"
grep -q '^Initialize engine version: ' "$log" || fail "the log shows no engine start"
# The first scene's load tears the previous (empty) world down and times it.
grep -q '^UnloadTime: [0-9.]* ms$' "$log" || fail "the log shows no first-scene load (no \"UnloadTime: ... ms\" line)"
if grep -q -i -e 'error' -e 'exception' -e 'corrupted' "$log"; then
  fail "the log reports errors"
fi
echo "run-demo: the demo ran $turns player-loop turns in $((elapsed_ms / 1000)).$(printf '%03d' $((elapsed_ms % 1000))) s and quit cleanly"
