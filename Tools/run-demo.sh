#!/usr/bin/env bash
# Builds the player and the data builder, writes the demo game's data folder beside the player,
# runs the game in batch mode for a few seconds, closes it like a user would and shows its log.
# Usage: Tools/run-demo.sh [--i386 | --host] [build-dir] [seconds]
# The i386 product runs where this host executes i386 programs; elsewhere the host build of the
# same player runs instead, unless --i386 asks for the product under qemu's emulator. --host
# always runs the host build.
# Exits 0 only when the player quit cleanly on the close and its log shows the first scene loaded,
# and the same holds for a run on the OpenGL core device under Xvfb ("-force-glcore").
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1

fail() {
  echo "run-demo: $*" >&2
  exit 1
}

choice=""
case "${1:-}" in
  --i386|--host) choice="${1#--}"; shift ;;
  -*) fail "unknown switch $1 (use --i386 or --host)" ;;
esac
build="${1:-}"
seconds="${2:-3}"
[[ "$seconds" =~ ^[0-9]+$ ]] || fail "seconds must be a whole number"

bash Tools/install-deps.sh || fail "installing the dependencies failed"

configure() {
  local dir="$1" kind="$2"
  if [ -f "$dir/CMakeCache.txt" ]; then
    cmake -S . -B "$dir" >/dev/null || fail "configuring $dir failed"
  elif [ "$kind" = i386 ]; then
    cmake -S . -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/i386-toolchain.cmake >/dev/null || fail "configuring $dir failed"
  else
    cmake -S . -B "$dir" -G Ninja >/dev/null || fail "configuring $dir failed"
  fi
}

if [ -z "$choice" ]; then
  # The product's configure step finds out whether this host executes i386 programs itself.
  configure "${build:-build}" i386
  if grep -q '^KAVRI_EMULATOR:STRING=.' "${build:-build}/CMakeCache.txt"; then
    echo "run-demo: this host does not execute i386 programs: running the host build of the same player (--i386 runs the product under the emulator)"
    choice=host
    build=""
  else
    choice=i386
  fi
fi
if [ "$choice" = host ]; then
  build="${build:-build-host}"
else
  build="${build:-build}"
fi
configure "$build" "$choice"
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

# The same game on the OpenGL core device, in a window of a private X server (Xvfb with Mesa's
# software rasteriser): a fixed number of frames, then the player quits by itself.
command -v xvfb-run >/dev/null || fail "xvfb-run is missing (Tools/install-deps.sh installs it)"
gl_log="$build/KavriPlayer-glcore.log"
rm -f "$gl_log"
# shellcheck disable=SC2086
HOME="$home" xvfb-run -a -s "-screen 0 1280x720x24" env SDL_VIDEODRIVER=x11 \
  timeout --preserve-status -s TERM -k 60 120 $emulator "$player" -force-glcore -test-quit-after-frames 30 -logfile "$gl_log"
gl_status=$?
echo "---- $gl_log ----"
grep -v '^GL_\| GL_' "$gl_log" 2>/dev/null
echo "---- end of log ----"
[ "$gl_status" -eq 0 ] || fail "the player on OpenGL core exited with status $gl_status"
grep -q '^OPENGL LOG: Creating OpenGL ' "$gl_log" || fail "the log shows no OpenGL device"
grep -q '^UnloadTime: [0-9.]* ms$' "$gl_log" || fail "the OpenGL run shows no first-scene load"
# The configuration dialog's library is not part of the demo's data folder.
if grep -v -e 'ZovoziVavodire.so' -e ' GL_' -e '^GL_' "$gl_log" | grep -q -i -e 'error' -e 'exception' -e 'corrupted'; then
  fail "the OpenGL run's log reports errors"
fi
echo "run-demo: the demo ran on OpenGL core under Xvfb and quit cleanly"
