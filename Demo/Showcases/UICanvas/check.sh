#!/usr/bin/env bash
# The UI canvas showcase: the overlay canvas "HUD" draws its panel over the camera's background
# at exact pixel edges on both devices, and no run reports a fault.
set -uo pipefail
source "$(dirname "$0")/../showcase-lib.sh"
run="$1"
description="$(dirname "$0")/UICanvas.json"

# The panel from the description: its anchored position from the centre of the 320 x 240 screen
# (scale factor 1: one canvas unit is one pixel), its half size and colour from the script fields.
read -r ax ay <<<"$(sed -n 's/.*"anchoredPosition": *\[\(-\{0,1\}[0-9]*\), *\(-\{0,1\}[0-9]*\)\].*/\1 \2/p' "$description")"
hw="$(sed -n 's/.*"halfWidth": *\([0-9]*\).*/\1/p' "$description")"
hh="$(sed -n 's/.*"halfHeight": *\([0-9]*\).*/\1/p' "$description")"
[ -n "$ax" ] && [ -n "$hw" ] && [ -n "$hh" ] || showcase_fail "the description gives no panel"
left=$((160 + ax - hw)) right=$((160 + ax + hw - 1))
top=$((120 - ay - hh)) bottom=$((120 - ay + hh - 1))
# Colours as the devices store them: floor(v * 255 + 0.5).
panel="230 77 26"
background="26 51 76"

for log in headless glcore vulkan; do
  showcase_no_errors "$run/$log.log" "$log run"
  showcase_require_line "$run/$log.log" '^HudPanel: 4 vertices on 1 canvas \(ScreenSpaceOverlay, scale 1, root True\)$' "the panel built on the HUD canvas"
  showcase_require_line "$run/$log.log" '^HudPanel: depth 0, [0-9]+ canvas updates in 40 frames, quitting$' "the canvas updates and the quit"
done
# Every frame tells the scripts once that the canvases are about to update.
updates="$(sed -n 's/^HudPanel: depth 0, \([0-9]*\) canvas updates in 40 frames, quitting$/\1/p' "$run/headless.log")"
[ "${updates:-0}" -ge 39 ] || showcase_fail "the scripts heard of ${updates:-no} canvas updates in 40 frames"

for device in glcore vulkan; do
  frame="$run/$device-frame.ppm"
  [ "$(showcase_frame_size "$frame")" = "320 240" ] || showcase_fail "the $device frame is not 320 x 240"
  for corner in "$left $top" "$right $top" "$left $bottom" "$right $bottom" "$((left + hw)) $((top + hh))"; do
    showcase_check_pixel "$frame" ${corner% *} ${corner#* } "$panel" 1 "the panel on $device at $corner"
  done
  for outside in "$((left - 1)) $top" "$((right + 1)) $bottom" "$left $((top - 1))" "$right $((bottom + 1))" "10 10" "160 120" "300 220"; do
    showcase_check_pixel "$frame" ${outside% *} ${outside#* } "$background" 1 "the background on $device at $outside"
  done
done
echo "check UICanvas: the HUD panel covers exactly its $((right - left + 1)) x $((bottom - top + 1)) pixels on both devices, the background around it is untouched"
