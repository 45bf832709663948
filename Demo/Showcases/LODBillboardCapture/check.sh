#!/usr/bin/env bash
# The LOD, billboard and screen capture showcase: at frame 200 of both windowed runs the tower's LOD
# group shows its second level (the blue cube, since the tower fills less of the screen than the
# first level's height) and not the red first level, the card shows its atlas colour, and the
# screenshot the script asked for at that frame is an 8-bit RGB PNG of the window's size equal to
# the frame read back (within 1 per channel). No run logs an error; the headless run, which draws
# nothing, asks for no screenshot.
set -u
run="$1"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/../showcase-lib.sh"
description="$here/LODBillboardCapture.json"

read -r camera_x camera_y camera_z <<<"$(showcase_object_numbers "$description" "Main Camera" position)"
read -r tower_x tower_y tower_z <<<"$(showcase_object_numbers "$description" "Tower" position)"
read -r card_x card_y card_z <<<"$(showcase_object_numbers "$description" "Card" position)"
read -r card_r card_g card_b _ <<<"$(showcase_object_numbers "$description" "Card" color)"
field_of_view="$(tr -d '\n' < "$description" | grep -o '"fieldOfView": [0-9.]*' | head -n1 | sed 's/.*: //')"

showcase_no_errors "$run/headless.log" "headless run"
showcase_require_line "$run/headless.log" "^CaptureAtFrame: no camera has drawn, no screenshot$" "the headless run asked for no screenshot"
for name in headless glcore vulkan; do
  [ -s "$run/$name.log" ] || showcase_fail "$name: no log"
  showcase_require_line "$run/$name.log" "^CaptureAtFrame: 210 frames drawn, quitting$" "the scene ran its frames ($name)"
done

read -r tower_px tower_py <<<"$(showcase_project "$tower_x" "$tower_y" "$tower_z" "$camera_x" "$camera_y" "$camera_z" "$field_of_view")"
read -r card_px card_py <<<"$(showcase_project "$card_x" "$card_y" "$card_z" "$camera_x" "$camera_y" "$camera_z" "$field_of_view")"
card="$(showcase_byte_of "$card_r") $(showcase_byte_of "$card_g") $(showcase_byte_of "$card_b")"
for device in glcore vulkan; do
  log="$run/$device.log"
  showcase_no_errors "$log" "$device run"
  showcase_require_line "$log" "^CaptureAtFrame: screenshot requested at frame 200$" "the script asked for the screenshot ($device)"
  frame="$run/$device-frame.ppm"
  # The tower's middle, lit head-on: blue and no red; no pixel of the frame is the red level's.
  read -r r g b <<<"$(showcase_pixel "$frame" "$tower_px" "$tower_py")"
  [ "$b" -ge 128 ] && [ "$r" -le 40 ] && [ "$g" -le 40 ] \
    || showcase_fail "$device: the tower's middle ($tower_px, $tower_py) shows $r $g $b, not its blue second level"
  read -r width height <<<"$(showcase_frame_size "$frame")"
  header=$(( 3 + ${#width} + 1 + ${#height} + 1 + 4 ))
  red="$(tail -c +$((header + 1)) "$frame" | od -An -v -tu1 -w3 | awk '$1 >= 96 && $2 <= 40 && $3 <= 40 { n++ } END { printf "%d", n }')"
  [ "$red" -eq 0 ] || showcase_fail "$device: $red pixels show the red first level"
  # The card is unlit: its atlas colour exactly.
  showcase_check_pixel "$frame" "$card_px" "$card_py" "$card" 2 "the card"
  capture="$run/$device-capture.png"
  [ -s "$capture" ] || showcase_fail "$device: the screenshot LODBillboardCapture.png was not written"
  result="$(python3 - "$capture" "$frame" <<'PY'
import struct, sys, zlib
png = open(sys.argv[1], "rb").read()
if png[:8] != b"\x89PNG\r\n\x1a\n":
    sys.exit("not a PNG")
at, header, data = 8, None, b""
while at < len(png):
    length, kind = struct.unpack(">I4s", png[at:at + 8])
    body = png[at + 8:at + 8 + length]
    if kind == b"IHDR":
        header = struct.unpack(">IIBBBBB", body)
    elif kind == b"IDAT":
        data += body
    at += 12 + length
width, height, depth, colour, _, _, interlace = header
if (depth, colour, interlace) != (8, 2, 0):
    sys.exit("bit depth %d, colour type %d, interlace %d: not 8-bit RGB" % (depth, colour, interlace))
raw, stride, rows, previous = zlib.decompress(data), width * 3, [], bytearray(width * 3)
for y in range(height):
    kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
    for i in range(stride):
        left = line[i - 3] if i >= 3 else 0
        up, corner = previous[i], previous[i - 3] if i >= 3 else 0
        if kind == 1: line[i] = (line[i] + left) & 255
        elif kind == 2: line[i] = (line[i] + up) & 255
        elif kind == 3: line[i] = (line[i] + (left + up) // 2) & 255
        elif kind == 4:
            p = left + up - corner
            pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
            line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 255
    rows.append(bytes(line))
    previous = line
ppm = open(sys.argv[2], "rb").read()
fields, at = [], 0
while len(fields) < 4:
    while ppm[at:at + 1].isspace(): at += 1
    start = at
    while not ppm[at:at + 1].isspace(): at += 1
    fields.append(ppm[start:at])
frame = ppm[at + 1:]
if (width, height) != (int(fields[1]), int(fields[2])):
    sys.exit("%d x %d, the frame is %s x %s" % (width, height, fields[1].decode(), fields[2].decode()))
worst = max(abs(a - b) for a, b in zip(b"".join(rows), frame))
print("%d %d %d" % (width, height, worst))
PY
)" || showcase_fail "$device: the screenshot: $result"
  read -r width height worst <<<"$result"
  [ "$width" -eq 320 ] && [ "$height" -eq 240 ] || showcase_fail "$device: the screenshot is $width x $height, not the window's 320 x 240"
  [ "$worst" -le 1 ] || showcase_fail "$device: the screenshot differs from the frame read back by up to $worst in a channel"
  echo "$device: the tower shows its blue second level, the card its colour, the screenshot is the 320 x 240 frame (largest difference $worst)"
done
echo "check LODBillboardCapture: the LOD group switched to its second level, the billboard drew its card and the screenshot matches the frame, on both devices, and no run logs an error"
