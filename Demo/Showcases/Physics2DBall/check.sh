#!/usr/bin/env bash
# A ball drops onto a post: every run logs the speed of the hit within 2% of √(2·g·h) from the
# description, and the frame read back at frame 200 shows the ball's colour at its rest pose (the
# post's centre plus both radii) and the background where the ball started.
set -u
run="$1"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/../showcase-lib.sh"
description="$here/Physics2DBall.json"

# Numbers of the description: the line of an object, then a key's values on it.
object_line() { grep -m1 "\"name\": \"$1\"" "$description"; }
values_of() { sed -n "s/.*\"$2\": \[\([^]]*\)\].*/\1/p" <<<"$1" | tr -d ' ' | tr ',' ' '; }
number_of() { sed -n "s/.*\"$2\": \([-0-9.]*\).*/\1/p" <<<"$1"; }
ball_line="$(object_line Ball)"
post_line="$(object_line Post)"
camera_line="$(object_line "Main Camera")"
read -r _ ball_y _ <<<"$(values_of "$ball_line" position)"
read -r _ post_y _ <<<"$(values_of "$post_line" position)"
ball_radius="$(number_of "$(grep -A1 '"name": "Ball"' "$description" | tail -1)" radius)"
post_radius="$(number_of "$(grep -A1 '"name": "Post"' "$description" | tail -1)" radius)"
read -r _ gravity_y <<<"$(values_of "$(grep '"physics2D"' "$description")" gravity)"
read -r _ camera_y camera_z <<<"$(values_of "$camera_line" position)"
field_of_view="$(number_of "$(grep -A1 '"name": "Main Camera"' "$description" | tail -1)" fieldOfView)"
read -r ball_r ball_g ball_b _ <<<"$(values_of "$ball_line" color)"
read -r sky_r sky_g sky_b _ <<<"$(values_of "$(grep -A1 '"name": "Main Camera"' "$description" | tail -1)" background)"

rest_y="$(awk -v p="$post_y" -v a="$post_radius" -v b="$ball_radius" 'BEGIN { print p + a + b }')"
expected="$(awk -v y="$ball_y" -v r="$rest_y" -v g="$gravity_y" 'BEGIN { printf "%.4f", sqrt(2 * -g * (y - r)) }')"
# The frame's row of a world height on the camera's axis (the objects lie at z 0).
row_of() { showcase_row_of "$1" "$camera_y" "$camera_z" "$field_of_view" "$2"; }
byte_of() { showcase_byte_of "$1"; }

for name in headless glcore vulkan; do
  log="$run/$name.log"
  showcase_no_errors "$log" "$name run"
  showcase_require_line "$log" "Ball hit the post at [0-9.]+ units/s" "the ball's hit ($name)"
  speed="$(sed -n 's/.*Ball hit the post at \([0-9.]*\) units\/s.*/\1/p' "$log" | head -n 1)"
  awk -v s="$speed" -v e="$expected" 'BEGIN { d = s - e; if (d < 0) d = -d; exit !(d <= 0.02 * e) }' \
    || showcase_fail "$name: the ball hit at $speed units/s, not within 2% of $expected"
  [ "$(grep -c "Ball hit the post at" "$log")" = 1 ] || showcase_fail "$name: the ball hit the post more than once"
done

for device in glcore vulkan; do
  frame="$run/$device-frame.ppm"
  read -r width height <<<"$(showcase_frame_size "$frame")"
  x=$((width / 2))
  rest_row="$(row_of "$rest_y" "$height")"
  start_row="$(row_of "$ball_y" "$height")"
  # The ball faces the light head on: its centre shows its own colour.
  showcase_check_pixel "$frame" "$x" "$rest_row" "$(byte_of "$ball_r") $(byte_of "$ball_g") $(byte_of "$ball_b")" 40 "the ball at rest ($device)"
  showcase_check_pixel "$frame" "$x" "$start_row" "$(byte_of "$sky_r") $(byte_of "$sky_g") $(byte_of "$sky_b")" 8 "the background where the ball started ($device)"
done
echo "check Physics2DBall: the ball hit at $speed units/s (expected $expected) and rests at y $rest_y"
