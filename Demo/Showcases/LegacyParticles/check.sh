#!/usr/bin/env bash
# The legacy particles showcase: an ellipsoid emitter's magenta puff drawn as camera-facing quads
# in front of the camera. Frame 200 shows at least 20 magenta pixels inside the box every particle
# can reach on screen and none outside it, on OpenGL core and on Vulkan; no run logs an error.
set -u
run="$1"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/../showcase-lib.sh"
description="$here/LegacyParticles.json"

read -r camera_x camera_y camera_z <<<"$(showcase_object_numbers "$description" "Main Camera" position)"
read -r puff_x puff_y puff_z <<<"$(showcase_object_numbers "$description" "Puff" position)"
field_of_view="$(tr -d '\n' < "$description" | grep -o '"fieldOfView": [0-9.]*' | head -n1 | sed 's/.*: //')"
number() { tr -d '\n' < "$description" | grep -o "\"$1\": [-0-9.]*" | head -n1 | sed 's/.*: //'; }
first() { tr -d '\n' < "$description" | grep -o "\"$1\": \[[-0-9.]*" | head -n1 | sed 's/.*\[//'; }
ellipsoid="$(first ellipsoid)"; speed="$(first rndVelocity)"; energy="$(number maxEnergy)"; size="$(number maxSize)"
read -r puff_r puff_g puff_b _ <<<"$(tr -d '\n' < "$description" | grep -o '"color": \[[^]]*\]' | head -n1 | sed -e 's/.*\[//' -e 's/\]//' -e 's/,/ /g')"

for name in headless glcore vulkan; do
  [ -s "$run/$name.log" ] || showcase_fail "$name: no log"
  showcase_no_errors "$run/$name.log" "$name run"
  showcase_require_line "$run/$name.log" "^PuffTimer: [0-9]+ frames drawn, quitting$" "the scene ran its frames ($name)"
done

# Every particle starts inside the ellipsoid, moves at most its random speed for its energy (and
# the frame it was born in) and is drawn half its size around its centre: the reach on every axis.
reach="$(awk -v e="$ellipsoid" -v v="$speed" -v t="$energy" -v s="$size" 'BEGIN { printf "%f", e + v * (t + 0.05) + s }')"
read -r left top right bottom <<<"$(showcase_fountain_box "$puff_x" "$puff_y" "$puff_z" "$reach" 0 "$camera_x" "$camera_y" "$camera_z" "$field_of_view")"

showcase_colour_only_in_box "$run" "$puff_r" "$puff_g" "$puff_b" "$left" "$top" "$right" "$bottom" magenta puff
echo "check LegacyParticles: the magenta puff shows inside its screen box and nowhere else, on both devices, and no run logs an error"
