#!/usr/bin/env bash
# The crate fall's check: in each windowed run's frame 200 the crate shows its lit colour where
# it rests on the ground and the background where it started; no run reports a physics error.
# The pixels come from the description: camera, crate size and positions, colours.
set -u
run_dir="$1"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/../showcase-lib.sh"
description="$here/CrateFall.json"

# The numbers of one key of one object ("name": ...) of the description (objects span lines).
object_numbers() {
  tr -d '\n' < "$description" | grep -o "\"name\": \"$1\"[^}]*\"$2\": \[[^]]*\]" | head -n 1 | sed -e "s/.*\"$2\": \[//" -e 's/\]//' -e 's/,/ /g'
}
read -r camera_x camera_y camera_z <<<"$(object_numbers 'Main Camera' position)"
fov="$(grep -o '"fieldOfView": [0-9.]*' "$description" | awk '{print $2}')"
read -r crate_x crate_y crate_z <<<"$(object_numbers Crate position)"
read -r ground_x ground_y ground_z <<<"$(object_numbers Ground position)"
read -r _ ground_height _ <<<"$(object_numbers Ground scale)"
read -r red green blue _ <<<"$(object_numbers Crate color)"
read -r back_red back_green back_blue _ <<<"$(grep -o '"background": \[[^]]*\]' "$description" | sed -e 's/.*\[//' -e 's/\]//' -e 's/,/ /g')"

# Pixel of a world point for the camera (looking along +z, vertical field of view), 320 x 240.
project() {
  awk -v x="$1" -v y="$2" -v z="$3" -v cx="$camera_x" -v cy="$camera_y" -v cz="$camera_z" -v fov="$fov" 'BEGIN {
    t = sin(fov * 3.14159265 / 360) / cos(fov * 3.14159265 / 360); d = z - cz;
    px = (1 + (x - cx) / (d * t * 320 / 240)) * 160; py = (1 - (y - cy) / (d * t)) * 120;
    printf "%d %d\n", px, py }'
}
# The crate rests with its bottom on the ground's top; its front face (towards the camera) is
# lit head-on by the light, which shines along +z: colour x (1 + ambient), the ambient of a scene
# without a sky of its own being the default sky colour (0.212, 0.227, 0.259).
rest_y="$(awk -v g="$ground_y" -v h="$ground_height" 'BEGIN { print g + h / 2 + 0.5 }')"
read -r rest_px rest_py <<<"$(project "$crate_x" "$rest_y" "$crate_z")"
read -r start_px start_py <<<"$(project "$crate_x" "$crate_y" "$crate_z")"
lit="$(awk -v r="$red" -v g="$green" -v b="$blue" 'BEGIN { fr = 1.212; fg = 1.227; fb = 1.259; printf "%d %d %d", (r*fr > 1 ? 255 : r*fr*255+0.5), (g*fg > 1 ? 255 : g*fg*255+0.5), (b*fb > 1 ? 255 : b*fb*255+0.5) }')"
background="$(awk -v r="$back_red" -v g="$back_green" -v b="$back_blue" 'BEGIN { printf "%d %d %d", r*255+0.5, g*255+0.5, b*255+0.5 }')"

showcase_no_errors "$run_dir/headless.log" "headless run"
showcase_require_line "$run_dir/headless.log" "CrateFall: frame 200" "the script's frame 200"
for run in glcore vulkan; do
  showcase_no_errors "$run_dir/$run.log" "$run run"
  frame="$run_dir/$run-frame.ppm"
  showcase_check_pixel "$frame" "$rest_px" "$rest_py" "$lit" 3 "the crate at rest (frame 200, $run)"
  showcase_check_pixel "$frame" "$start_px" "$start_py" "$background" 3 "the background where the crate started ($run)"
done
echo "check CrateFall: the crate fell 3 m and rests on the ground at pixel $rest_px, $rest_py in both windowed runs"
