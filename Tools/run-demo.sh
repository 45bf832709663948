#!/usr/bin/env bash
# Builds the player and the data builder, writes the demo game's data folder beside the player,
# runs the game in batch mode until its script quits it, and shows its log.
# Usage: Tools/run-demo.sh [--i386 | --host] [--showcase <Name> | --showcases] [build-dir] [deadline-seconds]
# The i386 product runs where this host executes i386 programs. Where the host only emulates them
# (qemu-i386), the host build's data builder and player run instead, with one line saying so: under
# the emulator the managed runtime hangs once several threads are registered, and the player's
# loading thread runs script code. --i386 asks for the product and is refused on such a host;
# --host always runs the host build.
# The exit code is the player's own: 0 when the demo's script counted its frames and quit, and the
# log shows the runtime, the assemblies, the scene, the script's lines and no error; the same game
# then runs under Xvfb on the OpenGL core device ("-force-glcore") and on the Vulkan device
# ("-force-vulkan") and must do the same each time. A run that
# passes its deadline is killed and fails.
# --showcase <Name> runs the showcase Demo/Showcases/<Name>/ instead, --showcases every showcase
# (Tools/run-showcase.sh; Demo/Showcases/README.md says what a showcase holds).
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1

fail() {
  echo "run-demo: $*" >&2
  exit 1
}
source Demo/Showcases/showcase-lib.sh

choice=""
case "${1:-}" in
  --i386|--host) choice="${1#--}"; shift ;;
esac
showcases=()
case "${1:-}" in
  --showcase)
    [ -n "${2:-}" ] || fail "--showcase needs the name of a folder of Demo/Showcases"
    [[ "$2" =~ ^[A-Za-z0-9_-]+$ ]] || fail "a showcase's name is a folder name of letters, digits, '_' and '-': $2"
    [ -d "Demo/Showcases/$2" ] || fail "there is no showcase Demo/Showcases/$2"
    showcases=("$2")
    shift 2 ;;
  --showcases)
    for folder in Demo/Showcases/*/; do
      [ -d "$folder" ] && showcases+=("$(basename "$folder")")
    done
    [ "${#showcases[@]}" -gt 0 ] || { echo "run-demo: there are no showcases yet"; exit 0; }
    shift ;;
  -*) fail "unknown switch $1 (use --i386 or --host, then --showcase <Name> or --showcases)" ;;
esac
build="${1:-}"
if [ "${#showcases[@]}" -gt 0 ]; then deadline="${2:-120}"; else deadline="${2:-300}"; fi
[[ "$deadline" =~ ^[0-9]+$ ]] || fail "the deadline must be a whole number of seconds"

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

# The product's configure step finds out whether this host executes i386 programs itself.
emulates_i386() {
  grep -q '^KAVRI_EMULATOR:STRING=.' "$1/CMakeCache.txt"
}

if [ "$choice" != host ]; then
  product="${build:-build}"
  configure "$product" i386
  if emulates_i386 "$product"; then
    [ "$choice" = i386 ] && fail "this host runs i386 programs only under qemu-i386, where the managed runtime hangs once several threads are registered: run without a switch or with --host"
    echo "run-demo: this host runs i386 programs only under qemu-i386, where the managed runtime hangs once several threads are registered: running the host build's data builder and player"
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
cmake --build "$build" --target KavriPlayer KavriDataBuilder KavriAudioCheck || fail "building KavriPlayer, KavriDataBuilder and KavriAudioCheck failed"

build="$(cd "$build" && pwd)"
player="$build/KavriPlayer"
if [ "${#showcases[@]}" -gt 0 ]; then
  status=0
  for showcase in "${showcases[@]}"; do
    bash Tools/run-showcase.sh "$build" "$showcase" "$deadline" || status=1
  done
  exit "$status"
fi
# The player finds its data folder from its own name: <executable>_Data beside it.
data="$build/KavriPlayer_Data"
log="$build/KavriPlayer.log"
home="$build/KavriDemoHome"

rm -rf "$data" "$log"
"$build/KavriDataBuilder" Demo/KavriDemo.json "$data" || fail "writing the demo data folder $data failed"

# What every run of the demo must show, in this order, and the frame count its description gives
# the script.
frames="$(sed -n 's/.*"script": *"FrameCounter".*"frames": *\([0-9]*\).*/\1/p' Demo/KavriDemo.json | head -n 1)"
[ -n "$frames" ] || fail "Demo/KavriDemo.json gives the FrameCounter no frame count"
check_log() {
  local file="$1" what="$2"
  [ -s "$file" ] || fail "the $what wrote no log to $file"
  local patterns=(
    "^Mono path\[0\] = '$data/Managed'$|the managed runtime loaded"
    "^Initialize engine version: |the engine started"
    "^- Completed reload, in |the assemblies loaded"
    "^UnloadTime: [0-9.]* ms$|the first scene loaded"
    "^FrameCounter: counting $frames frames$|the script's Start line"
    "^FrameCounter: counted $frames frames at frame [0-9]*, quitting$|the script's quit"
  )
  local line=0 entry pattern found
  for entry in "${patterns[@]}"; do
    pattern="${entry%|*}"
    found="$(grep -n -E -m 1 "$pattern" "$file" | cut -d: -f1)"
    [ -n "$found" ] || fail "the $what's log shows nothing of ${entry##*|}"
    [ "$found" -gt "$line" ] || fail "the $what's log shows ${entry##*|} out of order"
    line="$found"
  done
  # Nothing may report a fault (Demo/Showcases/showcase-lib.sh says which lines count).
  local reported
  reported="$(showcase_reported_faults "$file" | head -n 5)"
  [ -z "$reported" ] || fail "the $what's log reports errors, first: $reported"
}

# The player ends by itself once the script has counted its frames; one that passes the deadline
# is killed, which counts as a failure.
mkdir -p "$home"
start=$(date +%s%N)
HOME="$home" timeout -s KILL "$deadline" "$player" -batchmode -nographics -logfile "$log"
status=$?
elapsed_ms=$(( ($(date +%s%N) - start) / 1000000 ))

echo "---- $log ----"
cat "$log" 2>/dev/null
echo "---- end of log ----"

if [ "$status" -eq 137 ]; then
  fail "the player did not quit within $deadline s"
elif [ "$status" -gt 128 ]; then
  fail "the player ended by signal $((status - 128))"
elif [ "$status" -ne 0 ]; then
  echo "run-demo: the player exited with status $status" >&2
  exit "$status"
fi
check_log "$log" "player"
echo "run-demo: the demo's script ran $frames frames and quit the player with status 0 after $((elapsed_ms / 1000)).$(printf '%03d' $((elapsed_ms % 1000))) s"

# The same game on the OpenGL core device and then on the Vulkan device (lavapipe), each in a
# 320 x 240 window of a private X server (Xvfb with Mesa's software rasterisers); the script quits
# it the same way. Frame 200 is read back and must show the demo's scene: the directional light's
# yellow on each cube face by its angle to the light, over the camera's background.
command -v xvfb-run >/dev/null || fail "xvfb-run is missing (Tools/install-deps.sh installs it)"
# Pixel x, y (from the top left) of $frame, its expected colour (each channel within 2), what it
# shows, and why.
check_pixel() {
  local x="$1" y="$2" expected=($3) what="$4" why="$5" actual
  read -r -a actual <<<"$(od -An -tu1 -j $((15 + (y * 320 + x) * 3)) -N3 "$frame")"
  local i
  for i in 0 1 2; do
    local difference=$(( ${actual[i]:-999} - ${expected[i]} ))
    [ "${difference#-}" -le 2 ] || fail "the $name frame shows ${actual[*]} at $x, $y where $what should be ${expected[*]} ($why)"
  done
}
# A face of the lit shader in 8-bit channels: albedo x (light x cos(angle to the light) + ambient),
# the demo's yellow light (1, 1, 0) and, the scene having no sky, the flat ambient of the default
# sky colour (0.212, 0.227, 0.259).
lit_face() {
  awk -v albedo="$1" -v lambert="$2" 'BEGIN {
    split(albedo, a, " "); split("1 1 0", l, " "); split("0.212 0.227 0.259", s, " ")
    for (i = 1; i <= 3; ++i) { v = a[i] * (l[i] * lambert + s[i]); if (v > 1) v = 1; printf "%d%s", int(v * 255 + 0.5), i < 3 ? " " : "" }
  }'
}
# The renderer's switch, its name in the files, its name in the messages, and the log line (a
# grep pattern) that shows its device.
run_windowed() {
  local switch="$1" tag="$2" device_line="$4" status
  name="$3"
  local window_log="$build/KavriPlayer-$tag.log"
  frame="$build/KavriPlayer-$tag-frame.ppm"
  rm -f "$window_log" "$frame"
  HOME="$home" xvfb-run -a -s "-screen 0 1280x720x24" env SDL_VIDEODRIVER=x11 \
    timeout -s KILL "$deadline" "$player" "$switch" -screen-fullscreen 0 -screen-width 320 -screen-height 240 \
    -frame-readback "$frame" -frame-readback-at 200 -logfile "$window_log"
  status=$?
  echo "---- $window_log ----"
  grep -v '^GL_\| GL_\|^\[Vulkan init\]' "$window_log" 2>/dev/null
  echo "---- end of log ----"
  if [ "$status" -ne 0 ]; then
    echo "run-demo: the player on $name exited with status $status" >&2
    exit "$status"
  fi
  grep -q "$device_line" "$window_log" || fail "the log shows no $name device"
  check_log "$window_log" "$name run"
  [ -s "$frame" ] || fail "the $name run read back no frame to $frame"
  [ "$(head -c 15 "$frame")" = "$(printf 'P6\n320 240\n255\n')" ] || fail "the $name read-back frame is not a 320 x 240 picture"
  check_pixel 10 10 "26 51 76" "the corner" "the camera's background"
  check_pixel 160 120 "26 51 76" "the gap between the cubes" "the camera's background"
  check_pixel 104 120 "$(lit_face "0.2 0.8 0.4" 0.70710678)" "the green cube's front face" "45 degrees to the light"
  check_pixel 231 120 "$(lit_face "1 0.5 0" 1)" "the orange cube's lit face" "facing the light"
  check_pixel 195 120 "$(lit_face "1 0.5 0" 0)" "the orange cube's dark face" "square to the light: ambient only"
  echo "run-demo: the demo ran on $name under Xvfb, drew its lit scene and its script quit the player with status 0"
}
run_windowed -force-glcore glcore "OpenGL core" '^OPENGL LOG: Creating OpenGL '
run_windowed -force-vulkan vulkan "Vulkan" 'InitializeOrResetSwapChain 320x240'
