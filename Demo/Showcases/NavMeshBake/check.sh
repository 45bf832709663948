#!/usr/bin/env bash
# The navigation bake's check: the scene whose navigation mesh the data builder baked loads in
# every run without a navigation message (a tile that fails to load, a failed creation or a
# missing agent type would each log one), and the windowed runs show the ground the mesh covers
# and the background above it. The pixels come from the description: camera, ground, colours.
set -u
run_dir="$1"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/../showcase-lib.sh"
description="$here/NavMeshBake.json"

read -r camera_x camera_y camera_z <<<"$(showcase_object_numbers "$description" 'Main Camera' position)"
fov="$(grep -o '"fieldOfView": [0-9.]*' "$description" | awk '{print $2}')"
read -r ground_x ground_y ground_z <<<"$(showcase_object_numbers "$description" Ground position)"
read -r _ ground_height _ <<<"$(showcase_object_numbers "$description" Ground scale)"
read -r back_red back_green back_blue _ <<<"$(grep -o '"background": \[[^]]*\]' "$description" | sed -e 's/.*\[//' -e 's/\]//' -e 's/,/ /g')"

# The ground's top face at its centre, and a point 4 m above it (the background).
top_y="$(awk -v g="$ground_y" -v h="$ground_height" 'BEGIN { print g + h / 2 }')"
read -r ground_px ground_py <<<"$(showcase_project "$ground_x" "$top_y" "$ground_z" "$camera_x" "$camera_y" "$camera_z" "$fov")"
read -r sky_px sky_py <<<"$(showcase_project "$ground_x" 4 5 "$camera_x" "$camera_y" "$camera_z" "$fov")"
background="$(awk -v r="$back_red" -v g="$back_green" -v b="$back_blue" 'BEGIN { printf "%d %d %d", r*255+0.5, g*255+0.5, b*255+0.5 }')"

# The showcase's own name (paths, the product folder) aside, no line speaks of navigation.
no_navigation_messages() {
  local found
  found="$(sed -E 's/NavMesh ?Bake//g' "$1" | grep -n -i -E "navmesh|navigation|offmeshlink|recast")"
  [ -z "$found" ] || { echo "$found" | head -5 >&2; showcase_fail "$2 logged a navigation message"; }
}

for run in headless glcore vulkan; do
  showcase_no_errors "$run_dir/$run.log" "$run run"
  no_navigation_messages "$run_dir/$run.log" "the $run run"
done
for run in glcore vulkan; do
  frame="$run_dir/$run-frame.ppm"
  showcase_check_pixel "$frame" "$sky_px" "$sky_py" "$background" 3 "the background above the ground ($run)"
  ground="$(showcase_pixel "$frame" "$ground_px" "$ground_py")"
  [ "$ground" != "$background" ] || showcase_fail "the ground is not drawn at pixel $ground_px, $ground_py ($run)"
done
echo "check NavMeshBake: the baked scene loaded without a navigation message in all three runs; the ground shows at pixel $ground_px, $ground_py"
