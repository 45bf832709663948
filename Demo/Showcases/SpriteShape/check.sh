#!/usr/bin/env bash
# The sprite-shape showcase: the script fills the "Shape" object's mesh with a closed square sprite
# shape and logs the sub-meshes made, [0, 1] (the fill, then the edge); the frame read back at
# frame 200 shows the fill's colour at the shape's centre and the edge's on its border. The crate
# dropped over the tiled platform's third tile rests on the platform's top (±0.01): the platform's
# box collider follows its sprite's tiled drawing, three tiles wide, where the untiled sprite is
# one tile wide and the crate would fall past its edge.
set -u
run="$1"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/../showcase-lib.sh"
description="$here/SpriteShape.json"

object_line() { grep -m1 "\"name\": \"$1\"" "$description"; }
values_of() { sed -n "s/.*\"$2\": \[\([^]]*\)\].*/\1/p" <<<"$1" | tr -d ' ' | tr ',' ' '; }
number_of() { sed -n "s/.*\"$2\": \([-0-9.]*\).*/\1/p" <<<"$1"; }
next_line() { grep -A"${2:-1}" "\"name\": \"$1\"" "$description" | tail -1; }

camera_line="$(object_line "Main Camera")"
read -r camera_x camera_y camera_z <<<"$(values_of "$camera_line" position)"
field_of_view="$(number_of "$(next_line "Main Camera")" fieldOfView)"
read -r sky_r sky_g sky_b _ <<<"$(values_of "$(next_line "Main Camera")" background)"

shape_line="$(object_line Shape)"
read -r shape_x shape_y _ <<<"$(values_of "$shape_line" position)"
shape_block="$(next_line Shape)"
read -r fill_r fill_g fill_b _ <<<"$(values_of "$shape_block" fillColor)"
read -r edge_r edge_g edge_b _ <<<"$(values_of "$shape_block" edgeColor)"
side="$(number_of "$(next_line Shape 2)" side)"

platform_line="$(object_line Platform)"
read -r platform_x platform_y _ <<<"$(values_of "$platform_line" position)"
platform_sprite="$(next_line Platform)"
read -r platform_w platform_h <<<"$(values_of "$platform_sprite" size)"
read -r platform_r platform_g platform_b _ <<<"$(values_of "$platform_sprite" textureColor)"
read -r crate_x _ <<<"$(values_of "$(object_line Crate)" position)"
read -r _ crate_height <<<"$(values_of "$(next_line Crate)" size)"
# Two polygon skins (the crate's and the platform's boxes) lie between them.
skin=0.01
crate_rest="$(awk -v y="$platform_y" -v h="$platform_h" -v c="$crate_height" -v s="$skin" 'BEGIN { print y + h / 2 + c / 2 + 2 * s }')"
# The untiled sprite is one tile wide: the whole crate lies beyond its edge.
awk -v x="$crate_x" -v p="$platform_x" -v c="$crate_height" -v s="$skin" 'BEGIN { d = x - p; if (d < 0) d = -d; exit !(d > 0.5 + c / 2 + 2 * s) }' ||
  showcase_fail "the crate must start clear of the untiled sprite's edge"
near() { awk -v a="$1" -v b="$2" 'BEGIN { d = a - b; if (d < 0) d = -d; exit !(d <= 0.01) }'; }

for name in headless glcore vulkan; do
  log="$run/$name.log"
  showcase_no_errors "$log" "$name run"
  showcase_require_line "$log" "^ShapeBuilder: sub-meshes \[0, 1\]$" "the generator's sub-mesh list [0, 1] ($name)"
  showcase_require_line "$log" "Crate rests at -?[0-9.]+ -?[0-9.]+" "where the crate rests ($name)"
  read -r x y <<<"$(sed -n 's/.*Crate rests at \(-\?[0-9.]*\) \(-\?[0-9.]*\).*/\1 \2/p' "$log" | head -n 1)"
  near "$y" "$crate_rest" || showcase_fail "$name: the crate rests at y $y, not within 0.01 of the tiled platform's top $crate_rest"
  near "$x" "$crate_x" || showcase_fail "$name: the crate moved sideways to x $x from $crate_x"
done

column_of() { showcase_column_of "$1" "$camera_x" "$camera_z" "$field_of_view" "$2" "$3"; }
row_of() { showcase_row_of "$1" "$camera_y" "$camera_z" "$field_of_view" "$2"; }
byte_of() { showcase_byte_of "$1"; }

for device in glcore vulkan; do
  frame="$run/$device-frame.ppm"
  read -r width height <<<"$(showcase_frame_size "$frame")"
  showcase_check_pixel "$frame" "$(column_of "$shape_x" "$width" "$height")" "$(row_of "$shape_y" "$height")" \
    "$(byte_of "$fill_r") $(byte_of "$fill_g") $(byte_of "$fill_b")" 12 "the fill at the shape's centre ($device)"
  # The edge strip runs along the path: the middle of each side is edge.
  for offset in "0 1" "0 -1" "1 0" "-1 0"; do
    read -r ox oy <<<"$offset"
    x="$(awk -v c="$shape_x" -v o="$ox" -v s="$side" 'BEGIN { print c + o * s / 2 }')"
    y="$(awk -v c="$shape_y" -v o="$oy" -v s="$side" 'BEGIN { print c + o * s / 2 }')"
    showcase_check_pixel "$frame" "$(column_of "$x" "$width" "$height")" "$(row_of "$y" "$height")" \
      "$(byte_of "$edge_r") $(byte_of "$edge_g") $(byte_of "$edge_b")" 12 "the edge on the shape's border at $offset ($device)"
  done
  # Well outside the shape: the background.
  x="$(awk -v c="$shape_x" -v s="$side" 'BEGIN { print c + s }')"
  showcase_check_pixel "$frame" "$(column_of "$x" "$width" "$height")" "$(row_of "$shape_y" "$height")" \
    "$(byte_of "$sky_r") $(byte_of "$sky_g") $(byte_of "$sky_b")" 8 "the background beside the shape ($device)"
  # The platform is drawn three tiles wide: its third tile, under the crate, shows its colour.
  y="$(awk -v y="$platform_y" -v h="$platform_h" 'BEGIN { print y - h / 4 }')"
  showcase_check_pixel "$frame" "$(column_of "$crate_x" "$width" "$height")" "$(row_of "$y" "$height")" \
    "$(byte_of "$platform_r") $(byte_of "$platform_g") $(byte_of "$platform_b")" 12 "the platform's third tile ($device)"
done
echo "check SpriteShape: the shape made sub-meshes [0, 1] and shows its fill and its edge; the crate rests at y $crate_rest on the tiled platform"
