# The legacy input showcase: headless the clock counts from the start and nothing moves; in each
# window two presses of "right" move the capsule to x = 2, where the last frame shows it lit, with
# the background where it stood. The pixels come from the description: the camera at (0, 0, -10)
# looking along z with a vertical field of view of 30 degrees, the capsule's colour under the
# white light along z (the light by the surface's angle plus the scene's ambient, which without a
# sky of its own is the default sky colour 0.212, 0.227, 0.259).
set -u
source "$(dirname "$0")/../showcase-lib.sh"
run="$1"

showcase_no_errors "$run/headless.log" "headless run"
showcase_require_line "$run/headless.log" "InputFrameCounter: headless, counting 60 frames" "the clock counting from the start"
showcase_require_line "$run/headless.log" "InputFrameCounter: counted 60 frames" "the clock's quit"
if grep -q "PlayerMover: moved" "$run/headless.log"; then
  showcase_fail "the headless run, which has no keys, moved the player"
fi

# Where a world point (x, 0, 0) lands in a frame of the given size: its column, and the row of the
# camera's height.
column_of() {
  awk -v x="$1" -v width="$2" -v height="$3" 'BEGIN {
    tanHalf = sin(15 * 3.14159265358979 / 180) / cos(15 * 3.14159265358979 / 180)
    ndc = (x / 10) / (tanHalf * width / height)
    printf "%d", (ndc + 1) / 2 * width
  }'
}
# The capsule's colour where the camera's ray through its axis meets it: the surface faces back
# along the ray, at an angle to the light along z.
lit_colour() {
  awk -v x="$1" 'BEGIN {
    facing = 10 / sqrt(x * x + 100)
    split("0.5 0.25 0.75", colour, " ")
    split("0.212 0.227 0.259", ambient, " ")
    for (i = 1; i <= 3; ++i) {
      value = colour[i] * (ambient[i] + facing)
      if (value > 1) value = 1
      printf "%d%s", value * 255 + 0.5, (i < 3 ? " " : "")
    }
  }'
}

for device in glcore vulkan; do
  log="$run/$device.log"
  frame="$run/$device-frame.ppm"
  showcase_no_errors "$log" "$device run"
  showcase_require_line "$log" "InputFrameCounter: first key press at frame" "the first key press"
  showcase_require_line "$log" "PlayerMover: moved to x=1([^0-9.]|$)" "the first press"
  showcase_require_line "$log" "PlayerMover: moved to x=2([^0-9.]|$)" "the second press"
  if grep -q "PlayerMover: moved to x=3" "$log"; then
    showcase_fail "the $device run moved the player more than twice"
  fi
  read -r width height <<<"$(showcase_frame_size "$frame")"
  row=$((height / 2))
  showcase_check_pixel "$frame" "$(column_of 2 "$width" "$height")" "$row" "$(lit_colour 2)" 4 "the capsule at x = 2"
  showcase_check_pixel "$frame" "$(column_of 0 "$width" "$height")" "$row" "51 31 20" 2 "the background where the capsule stood"
done
echo "check LegacyInput: the presses moved the capsule to x = 2 on both devices, the headless run counted without keys"
