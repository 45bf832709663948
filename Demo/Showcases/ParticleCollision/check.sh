#!/usr/bin/env bash
# The particle collision showcase: a cyan spark fountain rises over a "Ground" plane and falls back
# under gravity; the collision module bounces the sparks off the plane. Frame 200 shows no cyan
# pixel below the ground's screen row at the fountain's depth while the fountain's box above the
# ground holds its sparks, on OpenGL core and on Vulkan; the ground's script hears the sparks'
# "OnParticleCollision" in every run, and no run logs an error.
set -u
run="$1"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/../showcase-lib.sh"
description="$here/ParticleCollision.json"

read -r camera_x camera_y camera_z <<<"$(showcase_object_numbers "$description" "Main Camera" position)"
read -r fountain_x fountain_y fountain_z <<<"$(showcase_object_numbers "$description" "Sparks" position)"
read -r ground_x ground_y ground_z <<<"$(showcase_object_numbers "$description" "Ground" position)"
read -r spark_r spark_g spark_b _ <<<"$(showcase_object_numbers "$description" "Sparks" color)"
read -r width_x _ _ <<<"$(showcase_object_numbers "$description" "Sparks" size)"
field_of_view="$(tr -d '\n' < "$description" | grep -o '"fieldOfView": [0-9.]*' | head -n1 | sed 's/.*: //')"
number() { tr -d '\n' < "$description" | grep -o "\"$1\": [-0-9.]*" | head -n1 | sed 's/.*: //'; }
speed="$(number speed)"; size="$(number size)"

for name in headless glcore vulkan; do
  [ -s "$run/$name.log" ] || showcase_fail "$name: no log"
  showcase_no_errors "$run/$name.log" "$name run"
  showcase_require_line "$run/$name.log" "^SparkBounceTimer: [0-9]+ frames drawn, quitting$" "the scene ran its frames ($name)"
  showcase_require_line "$run/$name.log" "^GroundHitLog: sparks from Sparks hit Ground$" "the ground's collision message ($name)"
done

# The ground's row at the fountain's depth; a spark's quad may touch it but never go below.
read -r _ ground_row <<<"$(showcase_project "$fountain_x" "$ground_y" "$fountain_z" "$camera_x" "$camera_y" "$camera_z" "$field_of_view")"
ground_row="${ground_row%.*}"
# The fountain's box: the emitter's width (the box shape's x size) padded by a spark, from the
# ground up to the highest a spark rises (its start plus v^2 / 2g plus the shape's height).
read -r left_x right_x top_y <<<"$(awk -v x="$fountain_x" -v y="$fountain_y" -v w="$width_x" -v v="$speed" -v s="$size" \
  'BEGIN { printf "%f %f %f", x - w / 2 - s, x + w / 2 + s, y + 0.2 + v * v / (2 * 9.81) + s }')"
read -r left top <<<"$(showcase_project "$left_x" "$top_y" "$fountain_z" "$camera_x" "$camera_y" "$camera_z" "$field_of_view")"
read -r right _ <<<"$(showcase_project "$right_x" "$top_y" "$fountain_z" "$camera_x" "$camera_y" "$camera_z" "$field_of_view")"
left="${left%.*}"; right="${right%.*}"; top="${top%.*}"

r="$(showcase_byte_of "$spark_r")"; g="$(showcase_byte_of "$spark_g")"; b="$(showcase_byte_of "$spark_b")"
for device in glcore vulkan; do
  frame="$run/$device-frame.ppm"
  read -r width height <<<"$(showcase_frame_size "$frame")"
  header=$(( 3 + ${#width} + 1 + ${#height} + 1 + 4 ))
  read -r inside below <<<"$(tail -c +$((header + 1)) "$frame" | od -An -v -tu1 -w3 | awk -v w="$width" -v r="$r" -v g="$g" -v b="$b" \
    -v l="$left" -v t="$top" -v rt="$right" -v gr="$ground_row" '
    function near(a, e) { return a - e <= 2 && e - a <= 2 }
    { x = (NR - 1) % w; y = int((NR - 1) / w);
      if (near($1, r) && near($2, g) && near($3, b)) { if (y > gr + 1) below++; else if (x >= l && x <= rt && y >= t) inside++ } }
    END { printf "%d %d", inside, below }')"
  [ "$below" -eq 0 ] || showcase_fail "$device: $below cyan pixels below the ground's row $ground_row"
  [ "$inside" -ge 20 ] || showcase_fail "$device: only $inside cyan pixels inside the fountain's box ($left, $top)-($right, $ground_row)"
  echo "$device: $inside cyan pixels above the ground inside the fountain's box, none below row $ground_row"
done
echo "check ParticleCollision: the sparks bounce on the ground plane and never fall through it, on both devices, and the ground hears their collisions"
