#!/usr/bin/env bash
# The walker's check: the headless run's log says "Arrived" before the script quits the player;
# at the last frame of both windowed runs the walker's capsule (blue) stands at the coin's side,
# no capsule is left at its start and its trail shows its colour halfway along the walked path.
# The pixels come from the description: camera, objects, the trail's colour.
set -u
run_dir="$1"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/../showcase-lib.sh"
description="$here/NavMeshAgent.json"

read -r camera_x camera_y camera_z <<<"$(showcase_object_numbers "$description" 'Main Camera' position)"
fov="$(grep -o '"fieldOfView": [0-9.]*' "$description" | awk '{print $2}')"
read -r start_x start_y start_z <<<"$(showcase_object_numbers "$description" Walker position)"
read -r coin_x _ coin_z <<<"$(showcase_object_numbers "$description" Coin position)"
approach="$(grep -o '"approach": [0-9.]*' "$description" | awk '{print $2}')"
arrive_x="$(awk -v c="$coin_x" -v a="$approach" 'BEGIN { print c - a }')"

# The capsule's middle at the arrival point and at the start.
read -r arrive_px arrive_py <<<"$(showcase_project "$arrive_x" "$start_y" "$coin_z" "$camera_x" "$camera_y" "$camera_z" "$fov")"
read -r start_px start_py <<<"$(showcase_project "$start_x" "$start_y" "$start_z" "$camera_x" "$camera_y" "$camera_z" "$fov")"

# Halfway between the start and the arrival point; the agent stands a little above the ground's
# top, so the trail is looked for a few rows around the projected point.
mid_x="$(awk -v a="$start_x" -v b="$arrive_x" 'BEGIN { print (a + b) / 2 }')"
read -r mid_px mid_py <<<"$(showcase_project "$mid_x" "$start_y" "$start_z" "$camera_x" "$camera_y" "$camera_z" "$fov")"
read -r trail_r trail_g trail_b <<<"$(tr -d '\n ' < "$description" | grep -o '"trail":{[^}]*"color":\[[^]]*\]' | sed 's/.*"color":\[//; s/\]//' \
  | awk -F, '{ printf "%d %d %d", $1 * 255 + 0.5, $2 * 255 + 0.5, $3 * 255 + 0.5 }')"
[ -n "$trail_b" ] || showcase_fail "the description gives the walker no trail colour"
# has_trail <frame> <column> <row>: some pixel within 3 rows shows the trail's colour (within 2).
has_trail() {
  local dy
  for dy in -3 -2 -1 0 1 2 3; do
    showcase_pixel "$1" "$2" $(($3 + dy)) | awk -v r="$trail_r" -v g="$trail_g" -v b="$trail_b" \
      '{ d1 = $1 - r; d2 = $2 - g; d3 = $3 - b; exit !(d1 * d1 <= 4 && d2 * d2 <= 4 && d3 * d3 <= 4) }' && return 0
  done
  return 1
}

# Blue dominates the capsule's lit colour; neither the ground, the coin nor the background is blue.
is_blue() { awk -v p="$1" 'BEGIN { split(p, c, " "); exit !(c[3] > c[1] + 60 && c[3] > c[2] + 40) }'; }

for run in headless glcore vulkan; do
  showcase_no_errors "$run_dir/$run.log" "$run run"
done
grep -q "^Arrived at" "$run_dir/headless.log" || showcase_fail "the headless run never logged Arrived"
arrived_line="$(grep -m1 "^Arrived at" "$run_dir/headless.log")"
frames="$(echo "$arrived_line" | awk '{print $(NF-1)}')"
quit="$(grep -o '"quitAfter": [0-9]*' "$description" | awk '{print $2}')"
[ "$frames" -lt "$quit" ] || showcase_fail "Arrived came at frame $frames, not before the quit frame $quit"
for run in glcore vulkan; do
  frame="$run_dir/$run-frame.ppm"
  at_coin="$(showcase_pixel "$frame" "$arrive_px" "$arrive_py")"
  at_start="$(showcase_pixel "$frame" "$start_px" "$start_py")"
  is_blue "$at_coin" || showcase_fail "no capsule at the coin's side (pixel $arrive_px, $arrive_py is $at_coin, $run)"
  ! is_blue "$at_start" || showcase_fail "a capsule is left at the start (pixel $start_px, $start_py is $at_start, $run)"
  has_trail "$frame" "$mid_px" "$mid_py" || showcase_fail "no trail of colour $trail_r $trail_g $trail_b near pixel $mid_px, $mid_py on the walked path ($run)"
done
echo "check NavMeshAgent: $arrived_line; the capsule stands at pixel $arrive_px, $arrive_py and left $start_px, $start_py, its trail passes $mid_px, $mid_py in both windowed runs"
