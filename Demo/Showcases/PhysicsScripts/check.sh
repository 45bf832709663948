#!/usr/bin/env bash
# Scripts use physics: in every run the crate's OnCollisionEnter names the ground with a speed
# within g·Δt of √(2·g·h) for the description's drop height; the ray cast down from the prober
# hits the crate at the prober's height minus the crate's resting top (± 5e-3); the character
# controller walked 1 m along x (± 1e-3) and ends on the ground; no run logs an error.
set -u
run_dir="$1"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/../showcase-lib.sh"
description="$here/PhysicsScripts.json"

# The numbers of one key of one object ("name": ...) of the description (objects span lines).
object_numbers() {
  tr -d '\n' < "$description" | grep -o "\"name\": \"$1\"[^}]*\"$2\": \[[^]]*\]" | head -n 1 | sed -e "s/.*\"$2\": \[//" -e 's/\]//' -e 's/,/ /g'
}
read -r _ crate_y _ <<<"$(object_numbers Crate position)"
read -r _ crate_height _ <<<"$(object_numbers Crate size)"
read -r _ ground_y _ <<<"$(object_numbers Ground position)"
read -r _ ground_height _ <<<"$(object_numbers Ground scale)"
read -r _ probe_y _ <<<"$(object_numbers Prober position)"
read -r _ gravity_y _ <<<"$(grep -o '"gravity": \[[^]]*\]' "$description" | sed -e 's/.*\[//' -e 's/\]//' -e 's/,/ /g')"
fixed_step="$(grep -o '"fixedTimestep": [0-9.]*' "$description" | awk '{print $2}')"

ground_top="$(awk -v g="$ground_y" -v h="$ground_height" 'BEGIN { print g + h / 2 }')"
rest_top="$(awk -v t="$ground_top" -v h="$crate_height" 'BEGIN { print t + h }')"
drop="$(awk -v y="$crate_y" -v h="$crate_height" -v t="$ground_top" 'BEGIN { print y - h / 2 - t }')"
impact="$(awk -v g="$gravity_y" -v h="$drop" 'BEGIN { printf "%.4f", sqrt(2 * -g * h) }')"
impact_tolerance="$(awk -v g="$gravity_y" -v dt="$fixed_step" 'BEGIN { printf "%.4f", -g * dt }')"
ray_distance="$(awk -v p="$probe_y" -v t="$rest_top" 'BEGIN { printf "%.4f", p - t }')"

within() { awk -v a="$1" -v b="$2" -v t="$3" 'BEGIN { d = a - b; if (d < 0) d = -d; exit !(d <= t) }'; }

for run in headless glcore vulkan; do
  log="$run_dir/$run.log"
  showcase_no_errors "$log" "$run run"
  showcase_require_line "$log" "PhysicsScripts: the crate hit [A-Za-z]+ at [0-9.]+ m/s" "the crate's impact ($run)"
  read -r hit_name hit_speed <<<"$(sed -n 's/.*PhysicsScripts: the crate hit \([A-Za-z]*\) at \([0-9.]*\) m\/s.*/\1 \2/p' "$log" | head -n 1)"
  [ "$hit_name" = Ground ] || showcase_fail "$run: the crate first hit \"$hit_name\", not \"Ground\""
  within "$hit_speed" "$impact" "$impact_tolerance" || showcase_fail "$run: the crate hit at $hit_speed m/s, not within $impact_tolerance of $impact"

  showcase_require_line "$log" "PhysicsScripts: the ray hit [A-Za-z]+ at [0-9.]+ m" "the probe's ray ($run)"
  read -r ray_name ray_hit <<<"$(sed -n 's/.*PhysicsScripts: the ray hit \([A-Za-z]*\) at \([0-9.]*\) m.*/\1 \2/p' "$log" | head -n 1)"
  [ "$ray_name" = Crate ] || showcase_fail "$run: the ray hit \"$ray_name\", not \"Crate\""
  within "$ray_hit" "$ray_distance" 0.005 || showcase_fail "$run: the ray hit the crate at $ray_hit m, not $ray_distance ± 5e-3"

  showcase_require_line "$log" "PhysicsScripts: the player walked from [-0-9. ]+ to [-0-9. ]+, grounded" "the player's walk ($run)"
  read -r start_x start_y _ end_x end_y _ <<<"$(sed -n 's/.*PhysicsScripts: the player walked from \([-0-9. ]*\) to \([-0-9. ]*\), grounded.*/\1 \2/p' "$log" | head -n 1)"
  walked="$(awk -v a="$start_x" -v b="$end_x" 'BEGIN { printf "%.4f", b - a }')"
  within "$walked" 1 0.001 || showcase_fail "$run: the player walked $walked m along x, not 1 ± 1e-3"
  within "$end_y" "$start_y" 0.01 || showcase_fail "$run: the player ended at height $end_y, not on the ground where it started ($start_y)"
done
echo "check PhysicsScripts: the crate hit Ground at $hit_speed m/s (expected $impact), the ray met it at $ray_hit m (expected $ray_distance), the player walked $walked m"
