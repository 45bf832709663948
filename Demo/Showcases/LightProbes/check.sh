#!/usr/bin/env bash
# The light probes showcase's check: the capsule's side turned from the light (the light shines
# along +x, so the half at +x gets no direct light) shows albedo x the probe colour blended at the
# capsule's centre: the weights of that point in the probes' tetrahedron, applied to each probe's
# constant SH term (linear), brought to gamma as the lit shader does. The scene's flat ambient is a
# different colour, so a capsule not lit by the probes fails. The headless run logs no error. Every
# number comes from the description.
set -u
run_dir="$1"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/../showcase-lib.sh"
description="$here/LightProbes.json"
flat="$(tr -d '\n' < "$description")"

object_numbers() {
  grep -o "\"name\": \"$1\"[^}]*\"$2\": \[[^]]*\]" <<<"$flat" | head -n 1 | sed -e "s/.*\"$2\": \[//" -e 's/\]//' -e 's/,/ /g'
}
# The rows of a key of the light probes' entry as lines of numbers.
probe_rows() {
  grep -o "\"lightProbes\": {.*\"$1\": \[\[[^]]*\]\(, \[[^]]*\]\)*\]" <<<"$flat" | sed -e "s/.*\"$1\": \[//" -e 's/\]\]$/]/' \
    | grep -o '\[[^]]*\]' | tr -d '[],'
}
fov="$(grep -o '"fieldOfView": [0-9.]*' <<<"$flat" | awk '{print $2}')"
positions="$(probe_rows positions | tr '\n' ' ')"
colors="$(probe_rows colors | tr '\n' ' ')"
read -r cx cy cz <<<"$(object_numbers Capsule position)"
read -r albedo_r albedo_g albedo_b _ <<<"$(object_numbers Capsule color)"
[ "$(probe_rows tetrahedra | wc -l)" = 1 ] || showcase_fail "the check expects the probes of one tetrahedron"

# The tetrahedron weights of the capsule's centre (Cramer's rule on the offsets from probe 3),
# the blended constant term and the 8-bit channels of albedo x its gamma form.
expected="$(awk -v p="$positions" -v c="$colors" -v x="$cx $cy $cz" -v a="$albedo_r $albedo_g $albedo_b" 'function det(m) {
    return m[1,1]*(m[2,2]*m[3,3]-m[2,3]*m[3,2]) - m[1,2]*(m[2,1]*m[3,3]-m[2,3]*m[3,1]) + m[1,3]*(m[2,1]*m[3,2]-m[2,2]*m[3,1]) }
  function gamma(v) { if (v <= 0) return 0; if (v <= 0.0031308) return 12.92 * v; if (v < 1) return 1.055 * v ^ (1 / 2.4) - 0.055; return 1 }
  BEGIN {
    split(p, P, " "); split(c, C, " "); split(x, X, " "); split(a, A, " ")
    for (k = 1; k <= 3; ++k) { for (i = 1; i <= 3; ++i) M[k,i] = P[(i-1)*3+k] - P[9+k]; D[k] = X[k] - P[9+k] }
    d = det(M); total = 0
    for (j = 1; j <= 3; ++j) { for (k = 1; k <= 3; ++k) for (i = 1; i <= 3; ++i) N[k,i] = (i == j ? D[k] : M[k,i]); w[j] = det(N) / d; total += w[j] }
    w[4] = 1 - total
    for (j = 1; j <= 4; ++j) if (w[j] < 0) { print "outside"; exit }
    for (ch = 1; ch <= 3; ++ch) { s = 0; for (j = 1; j <= 4; ++j) s += w[j] * C[(j-1)*3+ch]; v = A[ch] * gamma(s); if (v > 1) v = 1
      printf "%d%s", v * 255 + 0.5, (ch < 3 ? " " : "") }
  }')"
[ "$expected" != outside ] || showcase_fail "the capsule's centre must lie inside the probes' tetrahedron"

# Pixel of a world point for the camera at the origin looking along +z (vertical field of view).
project() {
  awk -v x="$1" -v y="$2" -v z="$3" -v fov="$fov" -v w="$4" -v h="$5" 'BEGIN {
    t = sin(fov * 3.14159265 / 360) / cos(fov * 3.14159265 / 360)
    printf "%d %d\n", (1 + x / (z * t * w / h)) * w / 2, (1 - y / (z * t)) * h / 2 }'
}
# A point of the capsule's surface on its dark half: x offset 0.25 of its radius 0.5, on the side
# facing the camera.
dark_x="$(awk -v x="$cx" 'BEGIN { print x + 0.25 }')"
dark_z="$(awk -v z="$cz" 'BEGIN { print z - sqrt(0.25 - 0.0625) }')"

showcase_no_errors "$run_dir/headless.log" "headless run"
showcase_require_line "$run_dir/headless.log" "LightProbes: frame 30, quitting" "the script's quit"
for run in glcore vulkan; do
  showcase_no_errors "$run_dir/$run.log" "$run run"
  showcase_require_line "$run_dir/$run.log" "LightProbes: frame 30, quitting" "the script's quit ($run)"
  frame="$run_dir/$run-frame.ppm"
  read -r width height <<<"$(showcase_frame_size "$frame")"
  read -r px py <<<"$(project "$dark_x" "$cy" "$dark_z" "$width" "$height")"
  showcase_check_pixel "$frame" "$px" "$py" "$expected" 3 "the capsule's dark side, albedo x the blended probes ($run)"
done
echo "check LightProbes: the capsule's dark side shows albedo x the probes blended at its centre ($expected) on both devices"
