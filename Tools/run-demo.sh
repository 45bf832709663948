#!/usr/bin/env bash
# Builds the player and the data builder, writes the demo game's data folder beside the player,
# runs the game in batch mode for a few seconds, closes it like a user would and shows its log.
# Usage: Tools/run-demo.sh [build-dir] [seconds]
# Exits 0 only when the player quit cleanly on the close and its log shows the first scene loaded.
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

# Batch mode has no window to close: the player takes SIGTERM (or Ctrl+C) as the close request
# of a user and goes through its normal quit and shutdown. The game is closed that way after the
# given number of seconds; a player that does not end within a further grace period is killed,
# which counts as a failure.
mkdir -p "$home"
start=$(date +%s%N)
# shellcheck disable=SC2086
HOME="$home" timeout --preserve-status -s TERM -k 60 "$seconds" $emulator "$player" -batchmode -nographics -logfile "$log"
status=$?
elapsed_ms=$(( ($(date +%s%N) - start) / 1000000 ))

echo "---- $log ----"
cat "$log" 2>/dev/null
echo "---- end of log ----"

if [ "$status" -eq 137 ]; then
  fail "the player did not end within 60 s of being closed"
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
echo "run-demo: the demo ran $((elapsed_ms / 1000)).$(printf '%03d' $((elapsed_ms % 1000))) s, was closed and quit cleanly"
