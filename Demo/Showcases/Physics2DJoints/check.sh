#!/usr/bin/env bash
# A plank hinged at its left end with limits of ±30° swings down from level and stops at its lower
# limit; a ball dropped onto a one-way platform lands on it while a floater (gravity reversed)
# rises through it from below; at frame 150 a script casts a 2D ray straight down from above the
# shelf. Each run logs the ray's hit (the shelf, at the distance from its object to the shelf's top
# ±1e-3) and no error; the frame read back at frame 200 shows the plank at -30° at two points
# along it, the ball on the platform, and the background where the floater would rest under a
# platform that collided from both sides.
set -u
run="$1"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/../showcase-lib.sh"
description="$here/Physics2DJoints.json"

object_line() { grep -m1 "\"name\": \"$1\"" "$description"; }
values_of() { sed -n "s/.*\"$2\": \[\([^]]*\)\].*/\1/p" <<<"$1" | tr -d ' ' | tr ',' ' '; }
number_of() { sed -n "s/.*\"$2\": \([-0-9.]*\).*/\1/p" <<<"$1"; }
second_line() { grep -A1 "\"name\": \"$1\"" "$description" | tail -1; }
third_line() { grep -A2 "\"name\": \"$1\"" "$description" | tail -1; }

read -r plank_x plank_y _ <<<"$(values_of "$(object_line Plank)" position)"
read -r plank_w _ _ <<<"$(values_of "$(object_line Plank)" scale)"
read -r anchor_x _ <<<"$(values_of "$(third_line Plank)" anchor)"
read -r lower_limit _ <<<"$(values_of "$(third_line Plank)" limits)"
read -r platform_x platform_y _ <<<"$(values_of "$(object_line Platform)" position)"
read -r _ platform_h _ <<<"$(values_of "$(object_line Platform)" scale)"
read -r ball_x ball_start _ <<<"$(values_of "$(object_line Ball)" position)"
ball_radius="$(number_of "$(second_line Ball)" radius)"
read -r floater_x floater_start _ <<<"$(values_of "$(object_line Floater)" position)"
read -r floater_scale _ _ <<<"$(values_of "$(object_line Floater)" scale)"
floater_radius="$(awk -v r="$(number_of "$(second_line Floater)" radius)" -v s="$floater_scale" 'BEGIN { print r * s }')"
read -r _ shelf_y _ <<<"$(values_of "$(object_line Shelf)" position)"
read -r _ shelf_h _ <<<"$(values_of "$(object_line Shelf)" scale)"
read -r _ probe_y _ <<<"$(values_of "$(object_line Probe)" position)"
read -r camera_x camera_y camera_z <<<"$(values_of "$(object_line "Main Camera")" position)"
field_of_view="$(number_of "$(second_line "Main Camera")" fieldOfView)"
read -r sky_r sky_g sky_b _ <<<"$(values_of "$(second_line "Main Camera")" background)"
read -r plank_r plank_g plank_b _ <<<"$(values_of "$(object_line Plank)" color)"
read -r ball_r ball_g ball_b _ <<<"$(values_of "$(object_line Ball)" color)"
# The default skin of polygons; circles have none.
skin=0.01

expected_distance="$(awk -v p="$probe_y" -v s="$shelf_y" -v h="$shelf_h" 'BEGIN { printf "%.4f", p - (s + h / 2) }')"
near() { awk -v a="$1" -v b="$2" -v t="$3" 'BEGIN { d = a - b; if (d < 0) d = -d; exit !(d <= t) }'; }

for name in headless glcore vulkan; do
  log="$run/$name.log"
  showcase_no_errors "$log" "$name run"
  showcase_require_line "$log" "Ray2DProbe hit Shelf at distance -?[0-9.]+" "the ray's hit ($name)"
  distance="$(sed -n 's/.*Ray2DProbe hit Shelf at distance \(-\?[0-9.]*\).*/\1/p' "$log" | head -n 1)"
  near "$distance" "$expected_distance" 0.001 || showcase_fail "$name: the ray hit the shelf at $distance, not within 1e-3 of $expected_distance"
done

column_of() { showcase_column_of "$1" "$camera_x" "$camera_z" "$field_of_view" "$2" "$3"; }
row_of() { showcase_row_of "$1" "$camera_y" "$camera_z" "$field_of_view" "$2"; }
byte_of() { showcase_byte_of "$1"; }
# A point at the given distance from the hinge along the plank turned to its lower limit.
plank_point() {
  awk -v px="$plank_x" -v py="$plank_y" -v ax="$anchor_x" -v w="$plank_w" -v a="$lower_limit" -v d="$1" -v axis="$2" \
    'BEGIN { hx = px + ax * w; r = a * 3.14159265 / 180; if (axis == "x") printf "%.4f", hx + d * cos(r); else printf "%.4f", py + d * sin(r) }'
}

ball_rest="$(awk -v y="$platform_y" -v h="$platform_h" -v r="$ball_radius" -v s="$skin" 'BEGIN { print y + h / 2 + s + r }')"
floater_rest="$(awk -v y="$platform_y" -v h="$platform_h" -v r="$floater_radius" -v s="$skin" 'BEGIN { print y - h / 2 - s - r }')"
for device in glcore vulkan; do
  frame="$run/$device-frame.ppm"
  read -r width height <<<"$(showcase_frame_size "$frame")"
  for along in 0.6 2.2; do
    x="$(plank_point "$along" x)"
    y="$(plank_point "$along" y)"
    showcase_check_pixel "$frame" "$(column_of "$x" "$width" "$height")" "$(row_of "$y" "$height")" \
      "$(byte_of "$plank_r") $(byte_of "$plank_g") $(byte_of "$plank_b")" 50 "the plank at its lower limit, $along from the hinge ($device)"
  done
  showcase_check_pixel "$frame" "$(column_of "$ball_x" "$width" "$height")" "$(row_of "$ball_rest" "$height")" \
    "$(byte_of "$ball_r") $(byte_of "$ball_g") $(byte_of "$ball_b")" 60 "the ball on the platform ($device)"
  showcase_check_pixel "$frame" "$(column_of "$floater_x" "$width" "$height")" "$(row_of "$floater_rest" "$height")" \
    "$(byte_of "$sky_r") $(byte_of "$sky_g") $(byte_of "$sky_b")" 8 "the background where the floater would rest under a two-way platform ($device)"
done
echo "check Physics2DJoints: the ray hit the shelf at $expected_distance, the plank rests at ${lower_limit}°, the ball on the platform and the floater passed through"
