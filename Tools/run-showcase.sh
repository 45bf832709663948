#!/usr/bin/env bash
# Runs one showcase of a built tree (Tools/run-demo.sh --showcase <Name> calls it; see
# Demo/Showcases/README.md): writes its data folder beside a copy of the player named after it,
# runs it headless and under Xvfb on the OpenGL core and the Vulkan device, each with SDL's disk
# audio driver and the windowed runs with frame read-back, and then its check.sh.
# Usage: Tools/run-showcase.sh <build-dir> <Name> <deadline-seconds per run>
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
root="$(pwd)"

# Inside xvfb-run: the player in the background, the showcase's input script once the player is
# running (it finds the window itself, xdotool search --sync), then the player's own status. A
# player past the deadline is killed (status 137).
if [ "${1:-}" = --in-window ]; then
  deadline="$2" input="$3"
  shift 3
  "$@" &
  pid=$!
  # The watchdog takes its sleep with it when it is stopped, so nothing outlives the run.
  (
    trap 'kill "$sleeper" 2>/dev/null; exit 0' TERM
    sleep "$deadline" &
    sleeper=$!
    wait "$sleeper"
    kill -KILL "$pid" 2>/dev/null
  ) &
  watchdog=$!
  if [ -n "$input" ]; then
    SHOWCASE_PLAYER_PID="$pid" timeout -s KILL "$deadline" bash "$input" \
      || echo "run-showcase: the input script $input ended with status $?" >&2
  fi
  wait "$pid"
  status=$?
  kill "$watchdog" 2>/dev/null
  wait "$watchdog" 2>/dev/null
  exit "$status"
fi

build="$1" name="$2" deadline="$3"
export SHOWCASE_NAME="$name"
source Demo/Showcases/showcase-lib.sh

fail() {
  echo "run-showcase $name: $*" >&2
  exit 1
}

source_dir="$root/Demo/Showcases/$name"
description="$source_dir/$name.json"
[ -f "$description" ] || fail "there is no description $description"
[ -f "$source_dir/check.sh" ] || fail "there is no $source_dir/check.sh"
command -v xvfb-run >/dev/null || fail "xvfb-run is missing (Tools/install-deps.sh installs it)"

dir="$build/Showcases/$name"
executable="$dir/$name"
data="$dir/${name}_Data"
home="$dir/home"
rm -rf "$dir"
mkdir -p "$dir" "$home" || fail "cannot make $dir"
# The player finds its data folder from its own name; a hard link is a copy that costs no disk.
ln -f "$build/KavriPlayer" "$executable" 2>/dev/null || cp "$build/KavriPlayer" "$executable" \
  || fail "cannot copy the player to $executable"
"$build/KavriDataBuilder" "$description" "$data" || fail "writing the data folder $data failed"

# The showcase's own player switches (player-args: switches separated by white space, lines
# starting with '#' ignored), given to every run.
args=()
if [ -f "$source_dir/player-args" ]; then
  read -r -a args <<<"$(grep -v '^[[:space:]]*#' "$source_dir/player-args" | tr '\n' ' ')"
fi
input=""
[ -f "$source_dir/input.sh" ] && input="$source_dir/input.sh"
title="$(sed -n 's/.*"productName": *"\([^"]*\)".*/\1/p' "$description" | head -n 1)"

export SHOWCASE_SOURCE="$source_dir" SHOWCASE_RUN_DIR="$dir" SHOWCASE_WINDOW_TITLE="$title"

# A helper process the showcase needs beside the player (a server on 127.0.0.1, a second
# player): started before the runs in its own process group, stopped after them.
setup_pid=""
stop_setup() {
  if [ -n "$setup_pid" ]; then
    kill -TERM -- "-$setup_pid" 2>/dev/null
    sleep 1
    kill -KILL -- "-$setup_pid" 2>/dev/null
    wait "$setup_pid" 2>/dev/null
    setup_pid=""
  fi
}
trap stop_setup EXIT
if [ -f "$source_dir/setup.sh" ]; then
  setsid timeout -s KILL $((deadline * 4)) bash "$source_dir/setup.sh" "$dir" > "$dir/setup.log" 2>&1 &
  setup_pid=$!
fi

show_log() {
  echo "---- $1 ----"
  grep -v '^GL_\| GL_\|^\[Vulkan init\]' "$1" 2>/dev/null
  echo "---- end of log ----"
}

# run <name> <what>: the player's status must be 0.
finish_run() {
  local run="$1" what="$2" status="$3"
  show_log "$dir/$run.log"
  if [ "$status" -eq 137 ]; then
    fail "the $what did not quit within $deadline s"
  elif [ "$status" -ne 0 ]; then
    fail "the $what exited with status $status"
  fi
}

start=$(date +%s)
HOME="$home" SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$dir/headless-audio.raw" \
  timeout -s KILL "$deadline" "$executable" -batchmode -nographics -logfile "$dir/headless.log" "${args[@]}"
finish_run headless "headless run" $?

for device in glcore vulkan; do
  HOME="$home" xvfb-run -a -s "-screen 0 1280x720x24" env SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=disk \
    SDL_DISKAUDIOFILE="$dir/$device-audio.raw" SHOWCASE_RUN="$device" \
    bash "$root/Tools/run-showcase.sh" --in-window "$deadline" "$input" \
    "$executable" "-force-$device" -screen-fullscreen 0 -screen-width 320 -screen-height 240 \
    -frame-readback "$dir/$device-frame.ppm" -logfile "$dir/$device.log" "${args[@]}"
  finish_run "$device" "run on $device" $?
done
stop_setup

bash "$source_dir/check.sh" "$dir" || fail "its check failed (Demo/Showcases/$name/check.sh)"
echo "run-showcase: $name ran headless, on OpenGL core and on Vulkan and passed its check in $(( $(date +%s) - start )) s"
