#!/usr/bin/env bash
# A crate falls onto an edge collider from above and a capsule with gravity reversed rises onto it
# from below: each run logs where both rest, the line plus or minus half their height and the
# skins (±0.01), and the frame read back at frame 200 shows the crate's colour just above the line
# and the floater's just under it, and the background where they started. A line that collided
# from one side only would let one of them through.
set -u
run="$1"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/../showcase-lib.sh"
description="$here/Physics2DShapes.json"

object_line() { grep -m1 "\"name\": \"$1\"" "$description"; }
values_of() { sed -n "s/.*\"$2\": \[\([^]]*\)\].*/\1/p" <<<"$1" | tr -d ' ' | tr ',' ' '; }
number_of() { sed -n "s/.*\"$2\": \([-0-9.]*\).*/\1/p" <<<"$1"; }
crate_line="$(object_line Crate2D)"
floater_line="$(object_line Floater)"
line_line="$(object_line Line)"
camera_line="$(object_line "Main Camera")"
read -r crate_x crate_start _ <<<"$(values_of "$crate_line" position)"
read -r _ floater_start _ <<<"$(values_of "$floater_line" position)"
read -r _ line_y _ <<<"$(values_of "$line_line" position)"
read -r _ crate_height <<<"$(values_of "$(grep -A1 '"name": "Crate2D"' "$description" | tail -1)" size)"
read -r _ floater_height <<<"$(values_of "$(grep -A2 '"name": "Floater"' "$description" | tail -1)" size)"
read -r camera_x camera_y camera_z <<<"$(values_of "$camera_line" position)"
field_of_view="$(number_of "$(grep -A1 '"name": "Main Camera"' "$description" | tail -1)" fieldOfView)"
read -r crate_r crate_g crate_b _ <<<"$(values_of "$crate_line" color)"
read -r floater_r floater_g floater_b _ <<<"$(values_of "$floater_line" color)"
read -r sky_r sky_g sky_b _ <<<"$(values_of "$(grep -A1 '"name": "Main Camera"' "$description" | tail -1)" background)"
# The default skin of polygons, edges and chains; capsules have none.
skin=0.01

crate_rest="$(awk -v l="$line_y" -v h="$crate_height" -v s="$skin" 'BEGIN { print l + h / 2 + 2 * s }')"
floater_rest="$(awk -v l="$line_y" -v h="$floater_height" -v s="$skin" 'BEGIN { print l - h / 2 - s }')"
near() { awk -v a="$1" -v b="$2" 'BEGIN { d = a - b; if (d < 0) d = -d; exit !(d <= 0.01) }'; }

for name in headless glcore vulkan; do
  log="$run/$name.log"
  showcase_no_errors "$log" "$name run"
  for object in Crate2D Floater; do
    showcase_require_line "$log" "$object rests at y -?[0-9.]+" "where $object rests ($name)"
    y="$(sed -n "s/.*$object rests at y \(-\?[0-9.]*\).*/\1/p" "$log" | head -n 1)"
    expected="$crate_rest"
    [ "$object" = Floater ] && expected="$floater_rest"
    near "$y" "$expected" || showcase_fail "$name: $object rests at y $y, not within 0.01 of $expected"
  done
done

# The frame's column and row of a world point on the plane z 0.
column_of() { showcase_column_of "$1" "$camera_x" "$camera_z" "$field_of_view" "$2" "$3"; }
row_of() { showcase_row_of "$1" "$camera_y" "$camera_z" "$field_of_view" "$2"; }
byte_of() { showcase_byte_of "$1"; }

for device in glcore vulkan; do
  frame="$run/$device-frame.ppm"
  read -r width height <<<"$(showcase_frame_size "$frame")"
  x="$(column_of "$crate_x" "$width" "$height")"
  showcase_check_pixel "$frame" "$x" "$(row_of "$crate_rest" "$height")" "$(byte_of "$crate_r") $(byte_of "$crate_g") $(byte_of "$crate_b")" 40 \
    "the crate on the line ($device)"
  showcase_check_pixel "$frame" "$x" "$(row_of "$floater_rest" "$height")" "$(byte_of "$floater_r") $(byte_of "$floater_g") $(byte_of "$floater_b")" 40 \
    "the floater under the line ($device)"
  for start in "$crate_start" "$floater_start"; do
    showcase_check_pixel "$frame" "$x" "$(row_of "$start" "$height")" "$(byte_of "$sky_r") $(byte_of "$sky_g") $(byte_of "$sky_b")" 8 \
      "the background where they started ($device)"
  done
done
echo "check Physics2DShapes: the crate rests at y $crate_rest on the line and the floater at y $floater_rest under it"
