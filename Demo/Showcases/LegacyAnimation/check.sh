#!/usr/bin/env bash
# The legacy animation check: in each windowed run's frame 200 (four seconds) the green coin shows
# its lit colour where its looping clip holds it at the top of its rise, and the background where it
# stood at rest; the headless run played the clip too and no run reports an error. The pixels come
# from the description: camera, the clip's key at four seconds, the coin's colour.
set -u
run_dir="$1"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/../showcase-lib.sh"
description="$here/LegacyAnimation.json"

object_numbers() { showcase_object_numbers "$description" "$1" "$2"; }
read -r camera_x camera_y camera_z <<<"$(object_numbers 'Main Camera' position)"
fov="$(grep -o '"fieldOfView": [0-9.]*' "$description" | awk '{print $2}')"
read -r coin_x coin_y coin_z <<<"$(object_numbers Coin position)"
read -r red green blue _ <<<"$(object_numbers Coin color)"
read -r back_red back_green back_blue _ <<<"$(grep -o '"background": \[[^]]*\]' "$description" | sed -e 's/.*\[//' -e 's/\]//' -e 's/,/ /g')"
# The position key at four seconds.
read -r top_x top_y top_z <<<"$(tr -d '\n' < "$description" | grep -o '"time": 4, "value": \[[^]]*\]' | head -n 1 | sed -e 's/.*\[//' -e 's/\]//' -e 's/,/ /g')"

project() { showcase_project "$1" "$2" "$3" "$camera_x" "$camera_y" "$camera_z" "$fov"; }
# The front face of the cube (turned a quarter about y, it shows a face the same way) is lit head-on
# by the light along +z: colour x (1 + the default ambient).
read -r top_px top_py <<<"$(project "$top_x" "$top_y" "$top_z")"
# Below the raised coin: the lower part of where the resting coin stood, clear of the raised one.
read -r rest_px rest_py <<<"$(project "$coin_x" "$(awk -v y="$coin_y" 'BEGIN { print y - 0.35 }')" "$coin_z")"
lit="$(awk -v r="$red" -v g="$green" -v b="$blue" 'BEGIN { fr = 1.212; fg = 1.227; fb = 1.259; printf "%d %d %d", (r*fr > 1 ? 255 : r*fr*255+0.5), (g*fg > 1 ? 255 : g*fg*255+0.5), (b*fb > 1 ? 255 : b*fb*255+0.5) }')"
background="$(awk -v r="$back_red" -v g="$back_green" -v b="$back_blue" 'BEGIN { printf "%d %d %d", r*255+0.5, g*255+0.5, b*255+0.5 }')"
expected_cm="$(awk -v y="$top_y" 'BEGIN { printf "%d", y * 100 + 0.5 }')"

showcase_no_errors "$run_dir/headless.log" "headless run"
showcase_require_line "$run_dir/headless.log" "LegacyAnimation: frame 200, coin height cm $expected_cm" "the coin at the top of its rise in the headless run"
for run in glcore vulkan; do
  showcase_no_errors "$run_dir/$run.log" "$run run"
  frame="$run_dir/$run-frame.ppm"
  showcase_check_pixel "$frame" "$top_px" "$top_py" "$lit" 3 "the coin at the top of its rise (frame 200, $run)"
  showcase_check_pixel "$frame" "$rest_px" "$rest_py" "$background" 3 "the background where the coin stood at rest ($run)"
done
echo "check LegacyAnimation: the clip raised the coin to pixel $top_px, $top_py by four seconds in every run"
