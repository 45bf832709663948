#!/usr/bin/env bash
# The particle scripting showcase: a script on a cyan spark fountain bursts 40 sparks at frame 150
# (logging a count of at least 40) and stops it at frame 250 (logging that it no longer emits), in
# every run. Frame 200 still shows the fountain: at least 20 cyan pixels inside the box every spark
# can reach on screen and none outside it, on OpenGL core and on Vulkan; no run logs an error.
set -u
run="$1"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/../showcase-lib.sh"
description="$here/ParticleScripting.json"

read -r camera_x camera_y camera_z <<<"$(showcase_object_numbers "$description" "Main Camera" position)"
read -r fountain_x fountain_y fountain_z <<<"$(showcase_object_numbers "$description" "Fountain" position)"
read -r spark_r spark_g spark_b _ <<<"$(showcase_object_numbers "$description" "Fountain" color)"
field_of_view="$(tr -d '\n' < "$description" | grep -o '"fieldOfView": [0-9.]*' | head -n1 | sed 's/.*: //')"
number() { tr -d '\n' < "$description" | grep -o "\"$1\": [-0-9.]*" | head -n1 | sed 's/.*: //'; }
lifetime="$(number lifetime)"; speed="$(number speed)"; size="$(number size)"; radius="$(number radius)"

for name in headless glcore vulkan; do
  [ -s "$run/$name.log" ] || showcase_fail "$name: no log"
  showcase_no_errors "$run/$name.log" "$name run"
  showcase_require_line "$run/$name.log" "^FountainBurster: [0-9]+ frames run, quitting$" "the scene ran its frames ($name)"
  count="$(grep -E -o '^particles: [0-9]+$' "$run/$name.log" | head -n1 | sed 's/.*: //')"
  [ -n "$count" ] || showcase_fail "$name: the script logged no particle count"
  [ "$count" -ge 40 ] || showcase_fail "$name: $count particles after a burst of 40"
  showcase_require_line "$run/$name.log" "^isEmitting: False$" "the stopped fountain ($name)"
  emitted_line="$(grep -n -E '^particles: ' "$run/$name.log" | head -n1 | cut -d: -f1)"
  stopped_line="$(grep -n -E '^isEmitting: ' "$run/$name.log" | head -n1 | cut -d: -f1)"
  [ "$emitted_line" -lt "$stopped_line" ] || showcase_fail "$name: the stop was logged before the burst"
done

# Every spark starts within the radius, moves at most speed x lifetime and falls at most
# g t^2 / 2 in its life; half its size pads the box. The box of those reaches in world space,
# projected through its corners, is the screen box.
read -r reach fall pad <<<"$(awk -v v="$speed" -v t="$lifetime" -v r="$radius" -v s="$size" \
  'BEGIN { printf "%f %f %f", r + v * t, 0.5 * 9.81 * t * t, s }')"
read -r left top right bottom <<<"$(showcase_fountain_box "$fountain_x" "$fountain_y" "$fountain_z" \
  "$(awk -v a="$reach" -v p="$pad" 'BEGIN { printf "%f", a + p }')" "$fall" "$camera_x" "$camera_y" "$camera_z" "$field_of_view")"

r="$(showcase_byte_of "$spark_r")"; g="$(showcase_byte_of "$spark_g")"; b="$(showcase_byte_of "$spark_b")"
for device in glcore vulkan; do
  read -r inside outside <<<"$(showcase_colour_in_box "$run/$device-frame.ppm" "$r" "$g" "$b" "$left" "$top" "$right" "$bottom")"
  [ "$inside" -ge 20 ] || showcase_fail "$device: only $inside cyan pixels inside the fountain's screen box ($left, $top)-($right, $bottom)"
  [ "$outside" -eq 0 ] || showcase_fail "$device: $outside cyan pixels outside the fountain's screen box ($left, $top)-($right, $bottom)"
  echo "$device: $inside cyan pixels inside the fountain's box, none outside"
done
echo "check ParticleScripting: the script's burst and stop were logged in every run, the cyan sparks show inside the fountain's screen box and nowhere else on both devices, and no run logs an error"
