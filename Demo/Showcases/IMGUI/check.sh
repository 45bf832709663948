#!/usr/bin/env bash
# The immediate-mode GUI showcase: at the read-back frame of both windowed runs the "Coins" box
# shows the skin's nine-slice (its border colour at the edge, its fill inside), the label's
# rectangle holds glyph pixels, and the scene outside the box keeps the camera's background; a
# click on "Reset" logs "Reset clicked". The headless run draws nothing and reports no fault.
set -uo pipefail
source "$(dirname "$0")/../showcase-lib.sh"
run="$1"
description="$(dirname "$0")/IMGUI.json"

read -r bx by bw bh <<<"$(python3 -c 'import json,sys; f=json.load(open(sys.argv[1]))["scenes"][0]["objects"][1]["scripts"][0]["fields"]; print(int(f["boxX"]), int(f["boxY"]), int(f["boxWidth"]), int(f["boxHeight"]))' "$description")"
[ -n "${bh:-}" ] || showcase_fail "the description gives no box"

showcase_no_errors "$run/headless.log" "headless run"
showcase_require_line "$run/headless.log" "^CoinCounterGUI: headless, quitting after 60 frames" "the headless start"
showcase_require_line "$run/headless.log" "^CoinCounterGUI: 60 frames, quitting" "the headless quit"

for device in glcore vulkan; do
  log="$run/$device.log"
  frame="$run/$device-frame.ppm"
  showcase_no_errors "$log" "$device run"
  showcase_require_line "$log" "^CoinCounterGUI: first repaint at frame" "the GUI's repaint"
  showcase_require_line "$log" '^CoinCounterGUI: skin "GameSkin"' "the data's built-in skin"
  showcase_require_line "$log" "^Reset clicked" "the click on Reset"
  showcase_require_line "$log" "^CoinCounterGUI: coins now 0, quitting" "the reset count"
  [ "$(showcase_frame_size "$frame")" = "320 240" ] || showcase_fail "the $device frame is not 320 x 240"
  result="$(python3 - "$frame" "$bx" "$by" "$bw" "$bh" <<'PY'
import sys
path, bx, by, bw, bh = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])
data = open(path, 'rb').read()
header = data.split(b'\n', 3)
w, h = map(int, header[1].split())
pixels = header[3]
def at(x, y):
    p = pixels[(y * w + x) * 3:(y * w + x) * 3 + 3]
    return (p[0], p[1], p[2])
def near(p, q, tolerance):
    return all(abs(a - b) <= tolerance for a, b in zip(p, q))
# The generated skin: the box's fill (40, 48, 96) inside a 3-texel border of (230, 200, 60).
fill, edge = (40, 48, 96), (230, 200, 60)
background = (26, 51, 26)  # the camera's (0.1, 0.2, 0.1)
checks = [
    ((bx + bw - 8, by + bh - 6), fill, "the box's fill"),
    ((bx + 1, by + bh // 2), edge, "the box's left border texel"),
    ((bx + bw // 2, by + 1), edge, "the box's top border texel"),
    ((bx + bw - 2, by + bh - 2), edge, "the box's bottom-right border texel"),
    ((bx - 4, by + bh // 2), background, "the scene left of the box"),
    ((bx + bw // 2, by + bh + 4), background, "the scene below the box"),
    ((20, 200), background, "the scene far from the box"),
]
for (x, y), expected, what in checks:
    if not near(at(x, y), expected, 3):
        print("%s at (%d, %d) is %s, not %s" % (what, x, y, at(x, y), expected)); sys.exit()
# The label's rectangle: light glyph pixels on the fill.
left, top = bx + 10, by + 25
glyphs = [(x, y) for y in range(top, top + 24) for x in range(left, left + bw - 20) if min(at(x, y)) > 150]
if not glyphs:
    print("no glyph pixels inside the label's rectangle"); sys.exit()
# Nothing outside the box but the scene.
stray = [(x, y) for y in range(h) for x in range(w)
         if not (bx - 1 <= x <= bx + bw and by - 1 <= y <= by + bh) and not near(at(x, y), background, 3)]
if stray:
    print("%d pixels outside the box differ from the scene, first at %s" % (len(stray), stray[0])); sys.exit()
print("ok %d" % len(glyphs))
PY
)"
  case "$result" in
    ok*) ;;
    *) showcase_fail "$device frame: $result" ;;
  esac
done
echo "check IMGUI: the Coins box drew its nine-slice, the label's glyphs and left the scene alone on both devices; Reset took the click"
