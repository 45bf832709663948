#!/usr/bin/env bash
# The particle trails showcase: a cyan spark fountain whose sparks drift right by a world-space
# velocity over lifetime (x = +1.5), shrink to 0.3 of their size over their lives and draw
# per-particle trails coloured yellow by their colour over the trail (not the particles' colour).
# In frame 200 the mean column of the cyan spark pixels lies at least 10 pixels right of the
# emitter's column, and at least 10 yellow pixels (each channel within 2; the scene has none
# otherwise) lie inside the fountain's screen box widened by the drift, on OpenGL core and on
# Vulkan; no run logs an error.
set -u
run="$1"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/../showcase-lib.sh"
description="$here/ParticleTrails.json"

read -r camera_x camera_y camera_z <<<"$(showcase_object_numbers "$description" "Main Camera" position)"
read -r origin_x origin_y origin_z <<<"$(showcase_object_numbers "$description" "Sparks" position)"
field_of_view="$(tr -d '\n' < "$description" | grep -o '"fieldOfView": [0-9.]*' | head -n1 | sed 's/.*: //')"
number() { tr -d '\n' < "$description" | grep -o "\"$1\": [-0-9.]*" | head -n1 | sed 's/.*: //'; }
lifetime="$(number lifetime)"; speed="$(number speed)"; size="$(number size)"; radius="$(number radius)"
drift="$(tr -d '\n' < "$description" | grep -o '"velocity": \[[-0-9., ]*\]' | head -n1 | sed 's/.*\[//; s/,.*//')"

for name in headless glcore vulkan; do
  [ -s "$run/$name.log" ] || showcase_fail "$name: no log"
  showcase_no_errors "$run/$name.log" "$name run"
  showcase_require_line "$run/$name.log" "^SparkTrailTimer: [0-9]+ frames drawn, quitting$" "the scene ran its frames ($name)"
done

# A spark starts within the radius, travels at most speed x lifetime, falls at most g t^2 / 2
# (gravity modifier 0.5) and drifts at most drift x lifetime along x; its trail lies on its path.
# Half its size pads the reach.
read -r reach fall push <<<"$(awk -v v="$speed" -v t="$lifetime" -v r="$radius" -v s="$size" -v d="$drift" \
  'BEGIN { printf "%f %f %f", r + v * t + s, 0.5 * 0.5 * 9.81 * t * t, d * t }')"
read -r left top right bottom <<<"$(showcase_fountain_box "$origin_x" "$origin_y" "$origin_z" "$reach" "$fall" \
  "$camera_x" "$camera_y" "$camera_z" "$field_of_view")"
read -r _ _ pushed_right _ <<<"$(showcase_fountain_box "$(awk -v x="$origin_x" -v p="$push" 'BEGIN { printf "%f", x + p }')" \
  "$origin_y" "$origin_z" "$reach" "$fall" "$camera_x" "$camera_y" "$camera_z" "$field_of_view")"
right="$pushed_right"

for device in glcore vulkan; do
  frame="$run/$device-frame.ppm"
  read -r width height <<<"$(showcase_frame_size "$frame")"
  header=$(( 3 + ${#width} + 1 + ${#height} + 1 + 4 ))
  emitter="$(showcase_column_of "$origin_x" "$camera_x" "$camera_z" "$field_of_view" "$width" "$height")"
  read -r sparks mean yellow <<<"$(tail -c +$((header + 1)) "$frame" | od -An -v -tu1 -w3 | awk -v w="$width" \
    -v l="$left" -v t="$top" -v rt="$right" -v bt="$bottom" '
    function near(a, e) { return a - e <= 2 && e - a <= 2 }
    { x = (NR - 1) % w; y = int((NR - 1) / w);
      if (near($1, 0) && near($2, 255) && near($3, 255)) { sparks++; sum += x }
      if (near($1, 255) && near($2, 255) && near($3, 0) && x >= l && x <= rt && y >= t && y <= bt) yellow++ }
    END { printf "%d %d %d", sparks, (sparks > 0 ? sum / sparks : -1), yellow }')"
  [ "$sparks" -gt 0 ] || showcase_fail "$device: no cyan spark pixels"
  [ "$mean" -ge $((emitter + 10)) ] || showcase_fail "$device: the sparks' mean column $mean is not 10 pixels right of the emitter's column $emitter"
  [ "$yellow" -ge 10 ] || showcase_fail "$device: only $yellow yellow trail pixels inside the widened fountain box ($left, $top)-($right, $bottom)"
  echo "$device: $sparks cyan spark pixels, mean column $mean (emitter $emitter), $yellow yellow trail pixels in the widened box"
done
echo "check ParticleTrails: the sparks drift right of their emitter and draw yellow trails on both devices, and no run logs an error"
