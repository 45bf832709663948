#!/usr/bin/env bash
# The carving check: the headless run logs a path of at least 3 corners (around the crate's hole)
# and "Arrived"; at the last frame of both windowed runs the crate is drawn where it stands and
# the walker's capsule stands at the coin's side. The pixels come from the description.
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
read -r crate_px crate_py <<<"$(showcase_project "$crate_x" "$crate_y" "$crate_z" "$camera_x" "$camera_y" "$camera_z" "$fov")"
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
done
echo "check NavMeshCarving: a path of $corners corners around the crate; $arrived_line; crate and walker drawn in both windowed runs"
