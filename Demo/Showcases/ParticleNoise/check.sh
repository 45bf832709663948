#!/usr/bin/env bash
# The particle noise showcase: a cyan spark fountain pushed around by curl noise (strength 0.3,
# frequency 1, scroll 0.5). In frame 200 at least 20 cyan spark pixels (red <= 40, green and blue
# >= 200; the scene has none otherwise) lie inside the fountain's screen box widened by the noise's
# reach, none outside it, and the sparks' mean column stays within the box, on OpenGL core and on
# Vulkan; no run logs an error.
set -u
run="$1"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/../showcase-lib.sh"
description="$here/ParticleNoise.json"

read -r camera_x camera_y camera_z <<<"$(showcase_object_numbers "$description" "Main Camera" position)"
read -r origin_x origin_y origin_z <<<"$(showcase_object_numbers "$description" "Sparks" position)"
field_of_view="$(tr -d '\n' < "$description" | grep -o '"fieldOfView": [0-9.]*' | head -n1 | sed 's/.*: //')"
number() { tr -d '\n' < "$description" | grep -o "\"$1\": [-0-9.]*" | head -n1 | sed 's/.*: //'; }
lifetime="$(number lifetime)"; speed="$(number speed)"; size="$(number size)"; radius="$(number radius)"
strength="$(number strength)"; frequency="$(number frequency)"

for name in headless glcore vulkan; do
  [ -s "$run/$name.log" ] || showcase_fail "$name: no log"
  showcase_no_errors "$run/$name.log" "$name run"
  showcase_require_line "$run/$name.log" "^SparkWanderTimer: [0-9]+ frames drawn, quitting$" "the scene ran its frames ($name)"
done

# A spark starts within the radius, travels at most speed x lifetime and falls at most g t^2 / 2
# (gravity modifier 0.5); half its size pads the reach. The noise adds a velocity of at most
# strength / frequency times the field's largest component (each of the curl's three terms is a
# difference of two derivatives of at most about 2 f), so over a life at most 4 x strength x
# lifetime per axis.
read -r reach fall <<<"$(awk -v v="$speed" -v t="$lifetime" -v r="$radius" -v s="$size" -v n="$strength" -v f="$frequency" \
  'BEGIN { printf "%f %f", r + v * t + s + 4 * n * t, 0.5 * 0.5 * 9.81 * t * t }')"
read -r left top right bottom <<<"$(showcase_fountain_box "$origin_x" "$origin_y" "$origin_z" "$reach" "$fall" \
  "$camera_x" "$camera_y" "$camera_z" "$field_of_view")"

for device in glcore vulkan; do
  frame="$run/$device-frame.ppm"
  read -r width height <<<"$(showcase_frame_size "$frame")"
  header=$(( 3 + ${#width} + 1 + ${#height} + 1 + 4 ))
  read -r inside outside mean <<<"$(tail -c +$((header + 1)) "$frame" | od -An -v -tu1 -w3 | awk -v w="$width" \
    -v l="$left" -v t="$top" -v rt="$right" -v bt="$bottom" '
    { x = (NR - 1) % w; y = int((NR - 1) / w);
      if ($1 <= 40 && $2 >= 200 && $3 >= 200) {
        if (x >= l && x <= rt && y >= t && y <= bt) { inside++; sum += x } else outside++ } }
    END { printf "%d %d %d", inside, outside, (inside > 0 ? sum / inside : -1) }')"
  [ "$inside" -ge 20 ] || showcase_fail "$device: only $inside cyan spark pixels inside the fountain's widened screen box ($left, $top)-($right, $bottom)"
  [ "$outside" -eq 0 ] || showcase_fail "$device: $outside cyan spark pixels outside the fountain's widened screen box"
  [ "$mean" -ge "$left" ] && [ "$mean" -le "$right" ] || showcase_fail "$device: the sparks' mean column $mean leaves the box ($left..$right)"
  echo "$device: $inside cyan spark pixels inside the widened box, none outside, mean column $mean"
done
echo "check ParticleNoise: the noisy sparks stay within the fountain's box widened by the noise's reach on both devices, and no run logs an error"
