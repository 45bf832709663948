#!/usr/bin/env bash
# The Animator check: every run logs the script's trigger and the Spin clip's event reaching
# "CoinEvents: spin" between the showcase's start and quit lines, at the event's time after the
# trigger; in each windowed run's frame 200 the orange cube stands in its Spin pose, turned about y
# by the angle the clip holds, each visible side face lit by its angle to the light. The pixels
# come from the description: camera, the coin's place and colour, the clip's held angle.
set -u
run_dir="$1"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/../showcase-lib.sh"
description="$here/Animator.json"

object_numbers() { showcase_object_numbers "$description" "$1" "$2"; }
read -r camera_x camera_y camera_z <<<"$(object_numbers 'Main Camera' position)"
fov="$(grep -o '"fieldOfView": [0-9.]*' "$description" | awk '{print $2}')"
read -r coin_x coin_y coin_z <<<"$(object_numbers Coin position)"
read -r red green blue _ <<<"$(object_numbers Coin color)"
# The Spin clip's turn: the y of its last Euler key, held from its second key on.
read -r _ angle _ <<<"$(tr -d '\n' < "$description" | grep -o '"m_LocalEulerAngles",[^]]*\]\([^]]*\]\)*' | head -n 1 \
  | grep -o '"value": \[[^]]*\]' | tail -n 1 | sed -e 's/.*\[//' -e 's/\]//' -e 's/,/ /g')"
event_time="$(grep -o '"events": \[ { "time": [0-9.]*' "$description" | awk '{print $NF}')"
trigger_frame="$(grep -o '"triggerFrame": [0-9]*' "$description" | awk '{print $2}')"

project() { showcase_project "$1" "$2" "$3" "$camera_x" "$camera_y" "$camera_z" "$fov"; }
# Turned by a about y, the front face's normal is (-sin a, 0, -cos a) and the +x face's
# (cos a, 0, -sin a); the light shines along +z, so they are lit by cos a and sin a, each with the
# default ambient added (per channel) before the colour is applied.
read -r front_x front_z right_x right_z front_light right_light <<<"$(awk -v a="$angle" -v x="$coin_x" -v z="$coin_z" 'BEGIN {
  r = a * 3.14159265 / 180; s = sin(r); c = cos(r);
  printf "%f %f %f %f %f %f", x - 0.5 * s, z - 0.5 * c, x + 0.5 * c, z - 0.5 * s, c, s }')"
lit() {
  awk -v r="$red" -v g="$green" -v b="$blue" -v l="$1" 'function byte(v) { v = v * 255 + 0.5; return v > 255 ? 255 : int(v) }
    BEGIN { printf "%d %d %d", byte(r * (l + 0.212)), byte(g * (l + 0.227)), byte(b * (l + 0.259)) }'
}
read -r front_px front_py <<<"$(project "$front_x" "$coin_y" "$front_z")"
read -r right_px right_py <<<"$(project "$right_x" "$coin_y" "$right_z")"

for run in headless glcore vulkan; do
  log="$run_dir/$run.log"
  showcase_no_errors "$log" "$run run"
  start="$(grep -n -m 1 'Animator: the coin idles on its loop' "$log" | cut -d: -f1)"
  trigger="$(grep -n -m 1 "CoinEvents: trigger Go at frame $trigger_frame" "$log" | cut -d: -f1)"
  spin="$(grep -n -m 1 'CoinEvents: spin at ' "$log" | cut -d: -f1)"
  quit="$(grep -n -m 1 'Animator: quitting after frame' "$log" | cut -d: -f1)"
  [ -n "$start" ] || showcase_fail "the $run run never logged the coin's start"
  [ -n "$trigger" ] || showcase_fail "the $run run never set the trigger at frame $trigger_frame"
  [ -n "$spin" ] || showcase_fail "the $run run's Spin clip event never reached CoinEvents.OnSpin"
  [ -n "$quit" ] || showcase_fail "the $run run never logged its quit"
  [ "$start" -lt "$trigger" ] && [ "$trigger" -lt "$spin" ] && [ "$spin" -lt "$quit" ] \
    || showcase_fail "the $run run's lines are out of order (start $start, trigger $trigger, spin $spin, quit $quit)"
  [ "$(grep -c 'CoinEvents: spin at ' "$log")" -eq 1 ] || showcase_fail "the $run run's Spin event fired more than once"
  # 50 frames a second: the trigger at frame n is n / 50 seconds, the event its time later.
  spun_at="$(grep -m 1 -o 'CoinEvents: spin at [0-9.]*' "$log" | awk '{print $NF}')"
  awk -v t="$spun_at" -v f="$trigger_frame" -v e="$event_time" 'BEGIN { d = t - (f / 50 + e); exit !(d > -0.05 && d < 0.05) }' \
    || showcase_fail "the $run run's Spin event came at $spun_at s, not $trigger_frame / 50 + $event_time s"
done
for run in glcore vulkan; do
  frame="$run_dir/$run-frame.ppm"
  showcase_check_pixel "$frame" "$front_px" "$front_py" "$(lit "$front_light")" 4 "the front face turned $angle degrees (frame 200, $run)"
  showcase_check_pixel "$frame" "$right_px" "$right_py" "$(lit "$right_light")" 4 "the +x face turned $angle degrees into view (frame 200, $run)"
done
echo "check Animator: the trigger moved the coin to Spin, whose event reached the script, and frame 200 shows it turned $angle degrees in every run"
