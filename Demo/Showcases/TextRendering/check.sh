#!/usr/bin/env bash
# The text rendering showcase: the title "KAVRI" (a text mesh over the built-in font's material)
# lights pixels inside its projected bounds with background between its letters, and the HUD
# score "Coins: 3" (a TextGenerator's vertices on an overlay canvas) lights pixels inside its
# rectangle and none outside it, on both devices; no run reports a fault or a font message.
set -uo pipefail
source "$(dirname "$0")/../showcase-lib.sh"
run="$1"
description="$(dirname "$0")/TextRendering.json"

# From the description: the camera 10 units before the title (field of view 60, a 320 x 240
# screen: 120 / tan(30 degrees) / 10 pixels per unit), the title's height above the centre, and
# the score's rectangle around its anchored position from the screen's centre.
title_y="$(sed -n 's/.*"name": "Title", "position": \[0, \([0-9.]*\), 0\].*/\1/p' "$description")"
read -r sx sy <<<"$(sed -n 's/.*"anchoredPosition": *\[\(-\{0,1\}[0-9]*\), *\(-\{0,1\}[0-9]*\)\].*/\1 \2/p' "$description")"
sw="$(sed -n 's/.*"width": *\([0-9]*\).*/\1/p' "$description")"
sh="$(sed -n 's/.*"height": *\([0-9]*\).*/\1/p' "$description")"
[ -n "$title_y" ] && [ -n "$sx" ] && [ -n "$sw" ] && [ -n "$sh" ] || showcase_fail "the description gives no title or score"

for log in headless glcore vulkan; do
  showcase_no_errors "$run/$log.log" "$log run"
  showcase_require_line "$run/$log.log" '^HudScore: populated, 9 characters, 36 vertices, 1 line, font 16 dynamic$' "the score laid out by the TextGenerator"
  showcase_require_line "$run/$log.log" '^HudScore: 40 frames, quitting$' "the quit"
  font_message="$(grep -Ei 'font|FreeType|glyph|TextMeshGenerator' "$run/$log.log" | grep -v '^HudScore: ' | head -1)"
  [ -z "$font_message" ] || showcase_fail "the $log run logged a font message: $font_message"
done

for device in glcore vulkan; do
  frame="$run/$device-frame.ppm"
  [ "$(showcase_frame_size "$frame")" = "320 240" ] || showcase_fail "the $device frame is not 320 x 240"
  result="$(python3 - "$frame" "$title_y" "$sx" "$sy" "$sw" "$sh" <<'PY'
import math, sys
path, title_y, sx, sy, sw, sh = sys.argv[1], float(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5]), int(sys.argv[6])
data = open(path, 'rb').read()
header = data.split(b'\n', 3)
w, h = map(int, header[1].split())
pixels = header[3]
background = (26, 26, 51)  # the camera's (0.1, 0.1, 0.2) as bytes
def lit(x, y):
    p = pixels[(y * w + x) * 3:(y * w + x) * 3 + 3]
    return max(abs(p[0] - background[0]), abs(p[1] - background[1]), abs(p[2] - background[2])) > 24
# The title: projected centre, about a third of the screen wide (at most 70 pixels to each
# side), at most 25 pixels above and below its centre.
cy = int(round(h / 2 - title_y * (h / 2) / math.tan(math.radians(30)) / 10))
title = [(x, y) for y in range(0, h // 2 + 40) for x in range(w) if lit(x, y)]
if not title:
    print("no lit pixel of the title"); sys.exit()
xs = [p[0] for p in title]; ys = [p[1] for p in title]
if min(xs) < w // 2 - 70 or max(xs) > w // 2 + 70 or min(ys) < cy - 25 or max(ys) > cy + 25:
    print("title pixels outside its bounds: x %d..%d, y %d..%d around (%d, %d)" % (min(xs), max(xs), min(ys), max(ys), w // 2, cy)); sys.exit()
if max(xs) - min(xs) < w // 4:
    print("the title spans only %d pixels" % (max(xs) - min(xs))); sys.exit()
gaps = [x for x in range(min(xs) + 3, max(xs) - 3) if not any(lit(x, y) for y in range(min(ys), max(ys) + 1))]
if not gaps:
    print("no background between the title's letters"); sys.exit()
# The score: its rectangle around the anchored position (y up) from the screen's centre.
left, right = w // 2 + sx - sw // 2, w // 2 + sx + sw // 2 - 1
top, bottom = h // 2 - sy - sh // 2, h // 2 - sy + sh // 2 - 1
inside = sum(1 for y in range(top, bottom + 1) for x in range(left, right + 1) if lit(x, y))
outside = [(x, y) for y in range(h // 2 + 40, h) for x in range(w) if lit(x, y) and not (left <= x <= right and top <= y <= bottom)]
if inside < 100:
    print("only %d glyph pixels inside the score's rectangle" % inside); sys.exit()
if outside:
    print("glyph pixels outside the score's rectangle, first at %d, %d" % outside[0]); sys.exit()
print("ok title x %d..%d y %d..%d with %d gap columns, score %d pixels in %d..%d x %d..%d" % (min(xs), max(xs), min(ys), max(ys), len(gaps), inside, left, right, top, bottom))
PY
)"
  case "$result" in
    ok*) echo "check TextRendering $device: ${result#ok }" ;;
    *) showcase_fail "$device: $result" ;;
  esac
done
echo "check TextRendering: the title and the HUD score are drawn where their descriptions put them on both devices"
