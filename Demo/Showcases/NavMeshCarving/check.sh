#!/usr/bin/env bash
# The carving check: the headless run logs a path of at least 3 corners (around the crate's hole)
# and "Arrived"; at the last frame of both windowed runs the crate is drawn where it stands, the
# walker's capsule stands at the coin's side, its trail shows its colour beside the crate (where
# the path goes round the carved hole) and none of it lies on the straight line through the
# crate. The pixels come from the description.
set -u
run_dir="$1"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/../showcase-lib.sh"
description="$here/NavMeshCarving.json"

read -r camera_x camera_y camera_z <<<"$(showcase_object_numbers "$description" 'Main Camera' position)"
fov="$(grep -o '"fieldOfView": [0-9.]*' "$description" | awk '{print $2}')"
read -r crate_x crate_y crate_z <<<"$(showcase_object_numbers "$description" Crate position)"
read -r _ walker_y _ <<<"$(showcase_object_numbers "$description" Walker position)"
read -r coin_x _ coin_z <<<"$(showcase_object_numbers "$description" Coin position)"
approach="$(grep -o '"approach": [0-9.]*' "$description" | awk '{print $2}')"
arrive_x="$(awk -v c="$coin_x" -v a="$approach" 'BEGIN { print c - a }')"
read -r _ crate_size _ <<<"$(showcase_object_numbers "$description" Crate scale)"
radius="$(grep -o '"radius": [0-9.]*' "$description" | head -n1 | awk '{print $2}')"
# The upper part of the crate's front face: the trail passing in front of it runs lower.
read -r crate_px crate_py <<<"$(showcase_project "$crate_x" "$(awk -v y="$crate_y" -v s="$crate_size" 'BEGIN { print y + s / 3 }')" \
  "$(awk -v z="$crate_z" -v s="$crate_size" 'BEGIN { print z - s / 2 }')" "$camera_x" "$camera_y" "$camera_z" "$fov")"
# Beside the crate: the near edge of the carved hole (the crate's half size plus the agent's
# radius), where the repaired path runs. Through it: the straight line at the hole's sides just
# outside the crate's outline.
read -r beside_px beside_py <<<"$(showcase_project "$crate_x" "$walker_y" "$(awk -v z="$crate_z" -v s="$crate_size" -v r="$radius" 'BEGIN { print z - s / 2 - r }')" \
  "$camera_x" "$camera_y" "$camera_z" "$fov")"
through_offset="$(awk -v s="$crate_size" -v r="$radius" 'BEGIN { print s / 2 + r / 2 }')"
read -r through_left_px through_py <<<"$(showcase_project "$(awk -v x="$crate_x" -v d="$through_offset" 'BEGIN { print x - d }')" "$walker_y" "$crate_z" \
  "$camera_x" "$camera_y" "$camera_z" "$fov")"
read -r through_right_px _ <<<"$(showcase_project "$(awk -v x="$crate_x" -v d="$through_offset" 'BEGIN { print x + d }')" "$walker_y" "$crate_z" \
  "$camera_x" "$camera_y" "$camera_z" "$fov")"
read -r trail_r trail_g trail_b <<<"$(tr -d '\n ' < "$description" | grep -o '"trail":{[^}]*"color":\[[^]]*\]' | sed 's/.*"color":\[//; s/\]//' \
  | awk -F, '{ printf "%d %d %d", $1 * 255 + 0.5, $2 * 255 + 0.5, $3 * 255 + 0.5 }')"
[ -n "$trail_b" ] || showcase_fail "the description gives the walker no trail colour"
# trail_rows <frame> <column> <row> <rows>: whether a pixel within that many rows of the given one
# shows the trail's colour (within 2; the agent stands a little above the ground's top).
trail_rows() {
  local dy
  for dy in $(seq "-$4" "$4"); do
    showcase_pixel "$1" "$2" $(($3 + dy)) | awk -v r="$trail_r" -v g="$trail_g" -v b="$trail_b" \
      '{ d1 = $1 - r; d2 = $2 - g; d3 = $3 - b; exit !(d1 * d1 <= 4 && d2 * d2 <= 4 && d3 * d3 <= 4) }' && return 0
  done
  return 1
}
read -r arrive_px arrive_py <<<"$(showcase_project "$arrive_x" "$walker_y" "$coin_z" "$camera_x" "$camera_y" "$camera_z" "$fov")"

is_blue() { awk -v p="$1" 'BEGIN { split(p, c, " "); exit !(c[3] > c[1] + 60 && c[3] > c[2] + 40) }'; }
is_red() { awk -v p="$1" 'BEGIN { split(p, c, " "); exit !(c[1] > c[2] + 40 && c[1] > c[3] + 40) }'; }

for run in headless glcore vulkan; do
  showcase_no_errors "$run_dir/$run.log" "$run run"
done
corners="$(grep -m1 "^Path corners" "$run_dir/headless.log" | awk '{print $3}')"
[ -n "$corners" ] || showcase_fail "the headless run never logged its path's corners"
[ "$corners" -ge 3 ] || showcase_fail "the path has $corners corners: it does not go around the crate"
grep -q "^Arrived at" "$run_dir/headless.log" || showcase_fail "the headless run never logged Arrived"
arrived_line="$(grep -m1 "^Arrived at" "$run_dir/headless.log")"
for run in glcore vulkan; do
  frame="$run_dir/$run-frame.ppm"
  at_crate="$(showcase_pixel "$frame" "$crate_px" "$crate_py")"
  at_coin="$(showcase_pixel "$frame" "$arrive_px" "$arrive_py")"
  is_red "$at_crate" || showcase_fail "the crate is not drawn at pixel $crate_px, $crate_py ($at_crate, $run)"
  is_blue "$at_coin" || showcase_fail "no capsule at the coin's side (pixel $arrive_px, $arrive_py is $at_coin, $run)"
  trail_rows "$frame" "$beside_px" "$beside_py" 3 || showcase_fail "no trail beside the crate near pixel $beside_px, $beside_py ($run)"
  for column in "$through_left_px" "$through_right_px"; do
    ! trail_rows "$frame" "$column" "$through_py" 2 || showcase_fail "the trail runs through the crate's hole at pixel $column, $through_py ($run)"
  done
done
echo "check NavMeshCarving: a path of $corners corners around the crate; $arrived_line; crate and walker drawn in both windowed runs, the trail beside the crate at $beside_px, $beside_py and not through it at columns $through_left_px and $through_right_px"
