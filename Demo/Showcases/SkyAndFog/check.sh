#!/usr/bin/env bash
# The sky and fog showcase's check: in each windowed run's frame the corners show the sky's front
# face (+Z, which every corner ray of the camera looking along +Z meets first), the near cube's
# face turned from the light shows albedo x ambient, its face towards the light albedo x (light +
# ambient), and the far cube's lit face that colour blended towards the fog colour by
# (end - z) / (end - start) at its depth z; the headless run logs no error. Every number comes
# from the description.
set -u
run_dir="$1"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/../showcase-lib.sh"
description="$here/SkyAndFog.json"
flat="$(tr -d '\n' < "$description")"

# The numbers of one key of one object ("name": ...) of the description.
object_numbers() {
  grep -o "\"name\": \"$1\"[^}]*\"$2\": \[[^]]*\]" <<<"$flat" | head -n 1 | sed -e "s/.*\"$2\": \[//" -e 's/\]//' -e 's/,/ /g'
}
# The numbers of a key inside the render settings' entry (the key names are unique there).
settings_numbers() {
  grep -o "\"renderSettings\".*\"$1\": \[\?[-0-9., ]*" <<<"$flat" | head -n 1 | sed -e "s/.*\"$1\": \[\?//" -e 's/,/ /g'
}
fov="$(grep -o '"fieldOfView": [0-9.]*' <<<"$flat" | awk '{print $2}')"
read -r sky_r sky_g sky_b _ <<<"$(settings_numbers front)"
read -r ambient_r ambient_g ambient_b _ <<<"$(settings_numbers ambientSkyColor)"
read -r fog_r fog_g fog_b _ <<<"$(grep -o '"fog": {[^}]*}' <<<"$flat" | grep -o '"color": \[[^]]*\]' | sed -e 's/.*\[//' -e 's/\]//' -e 's/,/ /g')"
fog_start="$(grep -o '"fog": {[^}]*}' <<<"$flat" | grep -o '"start": [-0-9.]*' | awk '{print $2}')"
fog_end="$(grep -o '"fog": {[^}]*}' <<<"$flat" | grep -o '"end": [-0-9.]*' | awk '{print $2}')"
read -r light_r light_g light_b _ <<<"$(object_numbers Sun color)"
read -r near_x near_y near_z <<<"$(object_numbers 'Near Cube' position)"
read -r near_size _ <<<"$(object_numbers 'Near Cube' scale)"
read -r near_r near_g near_b _ <<<"$(object_numbers 'Near Cube' color)"
read -r far_x far_y far_z <<<"$(object_numbers 'Far Cube' position)"
read -r far_size _ <<<"$(object_numbers 'Far Cube' scale)"
read -r far_r far_g far_b _ <<<"$(object_numbers 'Far Cube' color)"
awk -v z="$near_z" -v s="$near_size" -v start="$fog_start" 'BEGIN { exit !(z + s / 2 <= start) }' \
  || showcase_fail "the near cube must stand before the fog's start for its faces to show no fog"

# Pixel of a world point for the camera at the origin looking along +z (vertical field of view).
project() {
  awk -v x="$1" -v y="$2" -v z="$3" -v fov="$fov" -v w="$4" -v h="$5" 'BEGIN {
    t = sin(fov * 3.14159265 / 360) / cos(fov * 3.14159265 / 360)
    printf "%d %d\n", (1 + x / (z * t * w / h)) * w / 2, (1 - y / (z * t)) * h / 2 }'
}
# 8-bit channels of albedo x (light x cosine + ambient), clamped at 1, then blended towards the
# fog colour by the factor (1 at the fog's start or nearer, 0 at its end).
face() {
  awk -v a="$1 $2 $3" -v cosine="$4" -v fog="$5" -v l="$light_r $light_g $light_b" -v s="$ambient_r $ambient_g $ambient_b" \
    -v c="$fog_r $fog_g $fog_b" 'BEGIN {
    split(a, albedo, " "); split(l, light, " "); split(s, ambient, " "); split(c, colour, " ")
    for (i = 1; i <= 3; ++i) {
      v = albedo[i] * (light[i] * cosine + ambient[i]); if (v > 1) v = 1
      v = colour[i] + (v - colour[i]) * fog
      printf "%d%s", v * 255 + 0.5, (i < 3 ? " " : "") } }'
}
fog_at() { awk -v z="$1" -v start="$fog_start" -v end="$fog_end" 'BEGIN { f = (end - z) / (end - start); if (f > 1) f = 1; if (f < 0) f = 0; print f }'; }
byte_of() { showcase_byte_of "$1"; }

showcase_no_errors "$run_dir/headless.log" "headless run"
showcase_require_line "$run_dir/headless.log" "SkyAndFog: frame 30, quitting" "the script's quit"
sky="$(byte_of "$sky_r") $(byte_of "$sky_g") $(byte_of "$sky_b")"
# The light shines along +z: the faces towards the camera face it, the sides are square to it.
near_front_z="$(awk -v z="$near_z" -v s="$near_size" 'BEGIN { print z - s / 2 }')"
near_side_x="$(awk -v x="$near_x" -v s="$near_size" 'BEGIN { print x + s / 2 }')"
far_front_z="$(awk -v z="$far_z" -v s="$far_size" 'BEGIN { print z - s / 2 }')"
dark="$(face "$near_r" "$near_g" "$near_b" 0 1)"
lit="$(face "$near_r" "$near_g" "$near_b" 1 1)"
far_fog="$(fog_at "$far_front_z")"
fogged="$(face "$far_r" "$far_g" "$far_b" 1 "$far_fog")"
for run in glcore vulkan; do
  showcase_no_errors "$run_dir/$run.log" "$run run"
  showcase_require_line "$run_dir/$run.log" "SkyAndFog: frame 30, quitting" "the script's quit ($run)"
  frame="$run_dir/$run-frame.ppm"
  read -r width height <<<"$(showcase_frame_size "$frame")"
  for corner in "4 4" "$((width - 5)) 4" "4 $((height - 5))" "$((width - 5)) $((height - 5))"; do
    read -r x y <<<"$corner"
    showcase_check_pixel "$frame" "$x" "$y" "$sky" 2 "the sky's front face at the corner ($run)"
  done
  read -r px py <<<"$(project "$near_side_x" "$near_y" "$near_z" "$width" "$height")"
  showcase_check_pixel "$frame" "$px" "$py" "$dark" 3 "the near cube's side, albedo x ambient ($run)"
  read -r px py <<<"$(project "$near_x" "$near_y" "$near_front_z" "$width" "$height")"
  showcase_check_pixel "$frame" "$px" "$py" "$lit" 3 "the near cube's lit face, albedo x (light + ambient) ($run)"
  read -r px py <<<"$(project "$far_x" "$far_y" "$far_front_z" "$width" "$height")"
  showcase_check_pixel "$frame" "$px" "$py" "$fogged" 3 "the far cube's lit face at depth $far_front_z, fog factor $far_fog ($run)"
done
echo "check SkyAndFog: the sky at the corners ($sky), the dark face ($dark), the lit face ($lit) and the fogged face ($fogged) on both devices"
