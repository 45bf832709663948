#!/usr/bin/env bash
# The particle colour showcase: a white spark fountain whose colour over lifetime runs from cyan at
# birth to blue at death. In frame 200 the spark pixels (red <= 2, blue >= 250; the scene has none
# otherwise) inside the fountain's screen box include at least 5 young ones (green >= 200) and 5 old
# ones (green <= 100), on OpenGL core and on Vulkan; no run logs an error.
set -u
run="$1"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/../showcase-lib.sh"
description="$here/ParticleColour.json"

read -r camera_x camera_y camera_z <<<"$(showcase_object_numbers "$description" "Main Camera" position)"
read -r origin_x origin_y origin_z <<<"$(showcase_object_numbers "$description" "Sparks" position)"
field_of_view="$(tr -d '\n' < "$description" | grep -o '"fieldOfView": [0-9.]*' | head -n1 | sed 's/.*: //')"
number() { tr -d '\n' < "$description" | grep -o "\"$1\": [-0-9.]*" | head -n1 | sed 's/.*: //'; }
lifetime="$(number lifetime)"; speed="$(number speed)"; size="$(number size)"; radius="$(number radius)"

for name in headless glcore vulkan; do
  [ -s "$run/$name.log" ] || showcase_fail "$name: no log"
  showcase_no_errors "$run/$name.log" "$name run"
  showcase_require_line "$run/$name.log" "^SparkFadeTimer: [0-9]+ frames drawn, quitting$" "the scene ran its frames ($name)"
done

# A spark starts within the radius, travels at most speed x lifetime and falls at most g t^2 / 2;
# half its size pads the reach. The screen box is the projection of that world box's corners.
read -r reach fall <<<"$(awk -v v="$speed" -v t="$lifetime" -v r="$radius" -v s="$size" \
  'BEGIN { printf "%f %f", r + v * t + s, 0.5 * 9.81 * t * t }')"
read -r left top right bottom <<<"$(showcase_fountain_box "$origin_x" "$origin_y" "$origin_z" "$reach" "$fall" \
  "$camera_x" "$camera_y" "$camera_z" "$field_of_view")"

for device in glcore vulkan; do
  frame="$run/$device-frame.ppm"
  read -r width height <<<"$(showcase_frame_size "$frame")"
  header=$(( 3 + ${#width} + 1 + ${#height} + 1 + 4 ))
  read -r young old outside <<<"$(tail -c +$((header + 1)) "$frame" | od -An -v -tu1 -w3 | awk -v w="$width" \
    -v l="$left" -v t="$top" -v rt="$right" -v bt="$bottom" '
    { x = (NR - 1) % w; y = int((NR - 1) / w);
      if ($1 <= 2 && $3 >= 250) {
        if (x >= l && x <= rt && y >= t && y <= bt) { if ($2 >= 200) young++; if ($2 <= 100) old++ } else outside++ } }
    END { printf "%d %d %d", young, old, outside }')"
  [ "$young" -ge 5 ] || showcase_fail "$device: only $young young (cyan) spark pixels inside the fountain's screen box ($left, $top)-($right, $bottom)"
  [ "$old" -ge 5 ] || showcase_fail "$device: only $old old (blue) spark pixels inside the fountain's screen box ($left, $top)-($right, $bottom)"
  [ "$outside" -eq 0 ] || showcase_fail "$device: $outside spark pixels outside the fountain's screen box"
  echo "$device: $young young and $old old spark pixels inside the fountain's box, none outside"
done
echo "check ParticleColour: the sparks fade from cyan to blue over their life, young and old together, on both devices, and no run logs an error"
