#!/usr/bin/env bash
# The line renderer showcase: a four-point line across the ground, its width running from 0.2 to
# 0.05 and its colour from the gradient's first key to its second. In the read-back frame of both
# windowed runs the ribbon shows the first key's colour near its start and the second's near its
# end (within 2 per channel of the colour the gradient gives at the probed point), and its pixel
# thickness near the start matches the width curve under the camera (within 1 pixel); no run logs
# an error. A trail renderer on a resting object loads beside it and, never moving, draws nothing.
set -u
run="$1"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/../showcase-lib.sh"
description="$here/LineRenderer.json"

read -r camera_x camera_y camera_z <<<"$(showcase_object_numbers "$description" "Main Camera" position)"
field_of_view="$(tr -d '\n' < "$description" | grep -o '"fieldOfView": [0-9.]*' | head -n1 | sed 's/.*: //')"
flat="$(tr -d '\n ' < "$description")"
read -r x0 y0 x3 <<<"$(echo "$flat" | grep -o '"positions":\[\[[^]]*\]' | sed 's/.*\[\[//' | awk -F, '{ print $1, $2 }') \
$(echo "$flat" | grep -o '"positions":\[[^"]*\]\]' | sed 's/.*\[//; s/\]\]//' | awk -F, '{ print $1 }')"
read -r w0 w1 <<<"$(echo "$flat" | grep -o '"widthCurve":\[\[[^]]*\],\[[^]]*\]' | sed 's/"widthCurve":\[\[//; s/\],\[/ /; s/\]//' | awk -F'[ ,]' '{ print $2, $4 }')"
read -r r0 g0 b0 r1 g1 b1 <<<"$(echo "$flat" | grep -o '"color":\[[^]]*\]' | sed 's/"color":\[//; s/\]//' | awk -F, '{ printf "%s %s %s ", $1, $2, $3 }')"

for name in headless glcore vulkan; do
  [ -s "$run/$name.log" ] || showcase_fail "$name: no log"
  showcase_no_errors "$run/$name.log" "$name run"
done

# Pixels per world unit on the line's plane (z 0) under the camera.
scale="$(awk -v fov="$field_of_view" -v cz="$camera_z" 'BEGIN { t = sin(fov * 3.14159265 / 360) / cos(fov * 3.14159265 / 360); printf "%f", 120 / (-cz * t) }')"
length="$(awk -v a="$x0" -v b="$x3" 'BEGIN { printf "%f", b - a }')"
# Probes a quarter unit inside each end: their position along the line and the colour expected there.
probe() { # world x -> "column row t"
  awk -v x="$1" -v y="$y0" -v x0="$x0" -v len="$length" -v cx="$camera_x" -v cy="$camera_y" -v s="$scale" \
    'BEGIN { printf "%d %d %f", 160 + (x - cx) * s, 120 - (y - cy) * s, (x - x0) / len }'
}
expect() { # t -> "r g b"
  awk -v t="$1" -v r0="$r0" -v g0="$g0" -v b0="$b0" -v r1="$r1" -v g1="$g1" -v b1="$b1" \
    'BEGIN { printf "%d %d %d", (r0 + (r1 - r0) * t) * 255 + 0.5, (g0 + (g1 - g0) * t) * 255 + 0.5, (b0 + (b1 - b0) * t) * 255 + 0.5 }'
}
read -r start_col start_row start_t <<<"$(probe "$(awk -v a="$x0" 'BEGIN { print a + 0.05 }')")"
read -r end_col end_row end_t <<<"$(probe "$(awk -v b="$x3" 'BEGIN { print b - 0.05 }')")"
start_rgb="$(expect "$start_t")"; end_rgb="$(expect "$end_t")"
# The thickness expected where the start probe sits, from the width curve.
thickness="$(awk -v w0="$w0" -v w1="$w1" -v t="$start_t" -v s="$scale" 'BEGIN { printf "%f", (w0 + (w1 - w0) * t) * s }')"

for device in glcore vulkan; do
  frame="$run/$device-frame.ppm"
  [ -s "$frame" ] || showcase_fail "$device: no frame read back"
  showcase_check_pixel "$frame" "$start_col" "$start_row" "$start_rgb" 2 "$device: the ribbon's colour near its start"
  showcase_check_pixel "$frame" "$end_col" "$end_row" "$end_rgb" 2 "$device: the ribbon's colour near its end"
  # The thickness of the start column: each row's coverage of the ribbon over the background (the
  # edges are multisampled), from the red channel, summed.
  read -r _ _ background <<<"$(showcase_pixel "$frame" "$start_col" $((start_row - 24)))"
  read -r expected_red _ _ <<<"$start_rgb"
  rows=0
  for dy in $(seq -16 16); do
    read -r r _ _ <<<"$(showcase_pixel "$frame" "$start_col" $((start_row + dy)))"
    rows="$(awk -v n="$rows" -v r="$r" -v bg="$background" -v e="$expected_red" \
      'BEGIN { c = (r - bg) / (e - bg); if (c < 0) c = 0; if (c > 1) c = 1; printf "%f", n + c }')"
  done
  awk -v n="$rows" -v e="$thickness" 'BEGIN { exit !(n - e <= 1 && e - n <= 1) }' \
    || showcase_fail "$device: the ribbon is $rows pixels thick near its start, the width curve gives $thickness"
  echo "$device: start colour $start_rgb, end colour $end_rgb, $rows pixels thick near the start (expected $thickness)"
done
echo "check LineRenderer: the ribbon shows both gradient keys near its ends and the width curve's thickness, on both devices, and no run logs an error"
