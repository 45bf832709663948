#!/usr/bin/env bash
# The tilemap showcase: at frame 200 each cell of the 8 x 2 tilemap shows its tile's colour at its
# centre (the scripted checker row alternating by cell parity, the animated cell its third
# sprite), the crate dropped onto the tilemap rests on its composite outline (the tilemap's top
# plus half the crate and both shapes' skins, within 0.01), on both devices, and no run reports a
# fault. Every expected value comes from Tilemap.json.
set -u
run="$1"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/../showcase-lib.sh"
description="$here/Tilemap.json"
frame_number=200
capture_rate=50

# "x y r g b what" per cell, the crate's expected rest and the camera, from the description.
expected="$(python3 - "$description" "$frame_number" "$capture_rate" <<'PY'
import json, math, sys
d = json.load(open(sys.argv[1]))
frame, rate = int(sys.argv[2]), float(sys.argv[3])
objects = {o["name"]: o for o in d["scenes"][0]["objects"]}
grid = objects["Grid"]
tiles_object = grid["children"][0]
tilemap = tiles_object["tilemap"]
cell = grid["grid"].get("cellSize", [1, 1, 0])
gx, gy = grid["position"][0] + tiles_object["position"][0], grid["position"][1] + tiles_object["position"][1]
time = frame / rate
top = None
for x, y, index in tilemap["cells"]:
    tile = tilemap["tiles"][index]
    sprites = tile["sprites"]
    script = tile.get("script", "Tile")
    if script == "CheckerTile":
        chosen = 0 if (x + y) % 2 == 0 else 1
    elif script == "AnimatedTile":
        speed = tile.get("fields", {}).get("speed", 1.0) * tilemap.get("animationFrameRate", 1.0)
        chosen = int(math.floor(time * speed)) % len(sprites)
    else:
        chosen = 0
    colour = sprites[chosen]["textureColor"]
    cx, cy = gx + (x + 0.5) * cell[0], gy + (y + 0.5) * cell[1]
    top = max(top if top is not None else cy, gy + (y + 1) * cell[1])
    print("cell %g %g %d %d %d %s[%d]@(%d,%d)" % (cx, cy, *(int(c * 255 + 0.5) for c in colour[:3]), tile["name"], chosen, x, y))
crate = objects["Crate"]
print("crate %g" % (top + 0.5 * crate["collider2D"]["size"][1] + 2 * 0.01))
camera = objects["Main Camera"]
print("camera %g %g %g %g" % (*camera["position"], camera["camera"]["fieldOfView"]))
PY
)" || showcase_fail "the description could not be read"
read -r _ camera_x camera_y camera_z fov <<<"$(grep '^camera ' <<<"$expected")"
crate_rest="$(sed -n 's/^crate //p' <<<"$expected")"
near() { awk -v a="$1" -v b="$2" 'BEGIN { d = a - b; if (d < 0) d = -d; exit !(d <= 0.01) }'; }

for name in headless glcore vulkan; do
  log="$run/$name.log"
  showcase_no_errors "$log" "the $name run"
  showcase_require_line "$log" "Crate rests at y -?[0-9.]+" "where the crate rests ($name)"
  y="$(sed -n 's/.*Crate rests at y \(-\?[0-9.]*\).*/\1/p' "$log" | head -n 1)"
  near "$y" "$crate_rest" || showcase_fail "$name: the crate rests at y $y, not within 0.01 of $crate_rest on the tilemap"
done

for name in glcore vulkan; do
  frame="$run/$name-frame.ppm"
  while read -r _ x y r g b what; do
    read -r px py <<<"$(showcase_project "$x" "$y" 0 "$camera_x" "$camera_y" "$camera_z" "$fov")"
    showcase_check_pixel "$frame" "$px" "$py" "$r $g $b" 12 "$what ($name)"
  done < <(grep '^cell ' <<<"$expected")
done
echo "check Tilemap: $(grep -c "^cell " <<<"$expected") cells in their tiles' colours on both devices, the crate at y $crate_rest on the tilemap"
