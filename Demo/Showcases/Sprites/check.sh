#!/usr/bin/env bash
# The sprites showcase: the "Ball" sprite (a disc painted into a transparent texture) is drawn at
# its place with the disc's colour at its centre and the background in its bounding box's corners;
# the sliced "Panel" is drawn at its renderer's size (twice its sprite's) with its border at the
# sprite's own width (not stretched) and its centre colour inside; the "Window" shows only inside
# its circular "Window Mask"; on both devices, and no run reports a fault.
set -u
run="$1"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/../showcase-lib.sh"
description="$here/Sprites.json"

object_line() { grep -m1 "\"name\": \"$1\"" "$description"; }
values_of() { sed -n "s/.*\"$2\": \[\([^]]*\)\].*/\1/p" <<<"$1" | tr -d ' ' | tr ',' ' '; }
number_of() { sed -n "s/.*\"$2\": \([-0-9.]*\).*/\1/p" <<<"$1"; }
ball_line="$(object_line Ball)"
ball_sprite="$(grep -A1 '"name": "Ball"' "$description" | tail -1)"
camera_line="$(object_line "Main Camera")"
camera_values="$(grep -A1 '"name": "Main Camera"' "$description" | tail -1)"
read -r ball_x ball_y _ <<<"$(values_of "$ball_line" position)"
read -r camera_x camera_y camera_z <<<"$(values_of "$camera_line" position)"
field_of_view="$(number_of "$camera_values" fieldOfView)"
texture_size="$(number_of "$ball_sprite" textureSize)"
pixels_per_unit="$(number_of "$ball_sprite" pixelsPerUnit)"
read -r disc_r disc_g disc_b _ <<<"$(values_of "$ball_sprite" textureColor)"
read -r sky_r sky_g sky_b _ <<<"$(values_of "$camera_values" background)"
byte_of() { showcase_byte_of "$1"; }

# The frame's pixel of a world point on the z = 0 plane: the camera looks down +z, the vertical
# field of view spans the frame's height.
pixel_of() {
  awk -v x="$1" -v y="$2" -v cx="$camera_x" -v cy="$camera_y" -v cz="$camera_z" -v fov="$field_of_view" -v w="$3" -v h="$4" \
    'BEGIN { t = sin(fov * 3.14159265 / 360) / cos(fov * 3.14159265 / 360); s = (h / 2) / (-cz * t);
             printf "%d %d", w / 2 + (x - cx) * s, h / 2 - (y - cy) * s }'
}
# Half the sprite's side in world units (the pivot is its centre).
half="$(awk -v n="$texture_size" -v p="$pixels_per_unit" 'BEGIN { print n / p / 2 }')"

panel_line="$(object_line Panel)"
panel_sprite="$(grep -A1 '"name": "Panel"' "$description" | tail -1)"
read -r panel_x panel_y _ <<<"$(values_of "$panel_line" position)"
read -r panel_w panel_h <<<"$(values_of "$panel_sprite" size)"
read -r border_left _ <<<"$(values_of "$panel_sprite" border)"
panel_ppu="$(number_of "$panel_sprite" pixelsPerUnit)"
read -r fill_r fill_g fill_b _ <<<"$(values_of "$panel_sprite" textureColor)"
read -r edge_r edge_g edge_b _ <<<"$(values_of "$panel_sprite" borderColor)"
# The border's width in units: its pixels over the sprite's pixels per unit, whatever the size.
border_units="$(awk -v b="$border_left" -v p="$panel_ppu" 'BEGIN { print b / p }')"

# The masked window: a square sprite shown only inside the circular mask over it (both children of
# "Masked", at its place). The grey "Cover" under it sorts after the window's own order but before
# the window's sorting group, so the window shows over it only when the group sorts as one unit.
masked_line="$(object_line Masked)"
window_sprite="$(grep -A1 '"name": "Window"' "$description" | tail -1)"
mask_sprite="$(grep -A1 '"name": "Window Mask"' "$description" | tail -1)"
read -r masked_x masked_y _ <<<"$(values_of "$masked_line" position)"
read -r window_r window_g window_b _ <<<"$(values_of "$window_sprite" textureColor)"
window_half="$(awk -v n="$(number_of "$window_sprite" textureSize)" -v p="$(number_of "$window_sprite" pixelsPerUnit)" 'BEGIN { print n / p / 2 }')"
mask_radius="$(awk -v n="$(number_of "$mask_sprite" textureSize)" -v p="$(number_of "$mask_sprite" pixelsPerUnit)" 'BEGIN { print n / p / 2 }')"

for name in headless glcore vulkan; do
  showcase_no_errors "$run/$name.log" "$name run"
  showcase_require_line "$run/$name.log" "^SpriteScene: [0-9]+ frames drawn, quitting$" "the scene ran its frames ($name)"
done

for device in glcore vulkan; do
  frame="$run/$device-frame.ppm"
  read -r width height <<<"$(showcase_frame_size "$frame")"
  read -r cx cy <<<"$(pixel_of "$ball_x" "$ball_y" "$width" "$height")"
  showcase_check_pixel "$frame" "$cx" "$cy" "$(byte_of "$disc_r") $(byte_of "$disc_g") $(byte_of "$disc_b")" 8 "the ball's centre ($device)"
  # Just inside the bounding box's corners the texture is transparent: the background shows.
  for corner in "-1 -1" "1 -1" "-1 1" "1 1"; do
    read -r sx sy <<<"$corner"
    read -r px py <<<"$(pixel_of "$(awk -v b="$ball_x" -v s="$sx" -v h="$half" 'BEGIN { print b + s * h * 0.9 }')" \
      "$(awk -v b="$ball_y" -v s="$sy" -v h="$half" 'BEGIN { print b + s * h * 0.9 }')" "$width" "$height")"
    showcase_check_pixel "$frame" "$px" "$py" "$(byte_of "$sky_r") $(byte_of "$sky_g") $(byte_of "$sky_b")" 8 "the background at the ball's corner $corner ($device)"
  done
  # Outside the bounding box too.
  read -r px py <<<"$(pixel_of "$(awk -v b="$ball_x" -v h="$half" 'BEGIN { print b + h * 1.5 }')" "$ball_y" "$width" "$height")"
  showcase_check_pixel "$frame" "$px" "$py" "$(byte_of "$sky_r") $(byte_of "$sky_g") $(byte_of "$sky_b")" 8 "the background right of the ball ($device)"

  # The panel: its left edge at the pivot minus half its size. A third of the border in from the
  # edge is border; 1.5 border widths in is the centre (a stretched border would cover it).
  left="$(awk -v x="$panel_x" -v w="$panel_w" 'BEGIN { print x - w / 2 }')"
  for row in 0 0.5 -0.5; do
    y="$(awk -v y="$panel_y" -v r="$row" -v h="$panel_h" 'BEGIN { print y + r * h * 0.8 }')"
    read -r px py <<<"$(pixel_of "$(awk -v l="$left" -v b="$border_units" 'BEGIN { print l + b / 3 }')" "$y" "$width" "$height")"
    showcase_check_pixel "$frame" "$px" "$py" "$(byte_of "$edge_r") $(byte_of "$edge_g") $(byte_of "$edge_b")" 12 "the panel's left border at row $row ($device)"
  done
  read -r px py <<<"$(pixel_of "$(awk -v l="$left" -v b="$border_units" 'BEGIN { print l + b * 1.5 }')" "$panel_y" "$width" "$height")"
  showcase_check_pixel "$frame" "$px" "$py" "$(byte_of "$fill_r") $(byte_of "$fill_g") $(byte_of "$fill_b")" 12 "the panel's centre just inside its border ($device)"
  read -r px py <<<"$(pixel_of "$panel_x" "$(awk -v y="$panel_y" -v h="$panel_h" -v b="$border_units" 'BEGIN { print y + h / 2 - b / 3 }')" "$width" "$height")"
  showcase_check_pixel "$frame" "$px" "$py" "$(byte_of "$edge_r") $(byte_of "$edge_g") $(byte_of "$edge_b")" 12 "the panel's top border ($device)"
  read -r px py <<<"$(pixel_of "$(awk -v l="$left" 'BEGIN { print l - 0.3 }')" "$panel_y" "$width" "$height")"
  showcase_check_pixel "$frame" "$px" "$py" "$(byte_of "$sky_r") $(byte_of "$sky_g") $(byte_of "$sky_b")" 8 "the background left of the panel ($device)"

  # Inside the mask the window shows; just outside the mask's disc (still inside the window's
  # square) and at the square's corners the background does.
  for offset in "0 0" "0.6 0" "-0.6 0" "0 0.6" "0 -0.6"; do
    read -r ox oy <<<"$offset"
    read -r px py <<<"$(pixel_of "$(awk -v m="$masked_x" -v o="$ox" -v r="$mask_radius" 'BEGIN { print m + o * r }')" \
      "$(awk -v m="$masked_y" -v o="$oy" -v r="$mask_radius" 'BEGIN { print m + o * r }')" "$width" "$height")"
    showcase_check_pixel "$frame" "$px" "$py" "$(byte_of "$window_r") $(byte_of "$window_g") $(byte_of "$window_b")" 12 "the window inside the mask at $offset ($device)"
  done
  for offset in "1.15 0" "-1.15 0" "0 1.15" "0 -1.15"; do
    read -r ox oy <<<"$offset"
    read -r px py <<<"$(pixel_of "$(awk -v m="$masked_x" -v o="$ox" -v r="$mask_radius" 'BEGIN { print m + o * r }')" \
      "$(awk -v m="$masked_y" -v o="$oy" -v r="$mask_radius" 'BEGIN { print m + o * r }')" "$width" "$height")"
    showcase_check_pixel "$frame" "$px" "$py" "$(byte_of "$sky_r") $(byte_of "$sky_g") $(byte_of "$sky_b")" 8 "the background just outside the mask at $offset ($device)"
  done
  read -r px py <<<"$(pixel_of "$(awk -v m="$masked_x" -v h="$window_half" 'BEGIN { print m + h * 0.9 }')" \
    "$(awk -v m="$masked_y" -v h="$window_half" 'BEGIN { print m + h * 0.9 }')" "$width" "$height")"
  showcase_check_pixel "$frame" "$px" "$py" "$(byte_of "$sky_r") $(byte_of "$sky_g") $(byte_of "$sky_b")" 8 "the background at the window's corner outside the mask ($device)"
done
echo "check Sprites: the ball shows its disc and the background around it, the sliced panel its unstretched border and its centre, the window only inside its mask, on both devices"
