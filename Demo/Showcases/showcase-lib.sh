# Sourced by Tools/run-demo.sh, Tools/run-showcase.sh and every showcase's check.sh: what a run's
# log and read-back frame are checked with. A check function that fails prints one line naming
# the showcase and what was wrong, and exits 1.

showcase_fail() {
  echo "check ${SHOWCASE_NAME:-demo}: $*" >&2
  exit 1
}

# The lines of a log that report a fault: errors, exceptions and the words of failed
# preconditions and refusals (not every engine error says "error": "GL.End requires
# material.SetPass before!"). The runtime's clean-up may say it gave up waiting for its own
# threads; the stand-in dialog library's absence and the driver's GL_ extension lists are no fault.
showcase_reported_faults() {
  grep -v -x -F 'Waiting on threads to park on joinable thread list timed out.' "$1" \
    | grep -v -e 'ZovoziVavodire.so' -e ' GL_' -e '^GL_' \
    | grep -i -e 'error' -e 'exception' -e 'corrupted' -e 'missing' -e 'requires' -e 'failed' \
        -e 'invalid' -e 'unsupported' -e 'not supported' -e 'cannot' -e "can't" -e 'assert'
}

# showcase_no_errors <log> <what>: the log exists and reports no fault.
showcase_no_errors() {
  [ -s "$1" ] || showcase_fail "the $2 wrote no log to $1"
  local reported
  reported="$(showcase_reported_faults "$1" | head -n 5)"
  [ -z "$reported" ] || showcase_fail "the $2's log reports errors, first: $reported"
}

# showcase_require_line <log> <extended regular expression> <what>: some line of the log matches.
showcase_require_line() {
  grep -q -E -e "$2" "$1" 2>/dev/null || showcase_fail "$(basename "$1") shows nothing of $3 (no line matching '$2')"
}

# showcase_frame_size <ppm>: prints "width height" of a binary PPM read back by the player.
showcase_frame_size() {
  [ -s "$1" ] || showcase_fail "no frame was read back to $1"
  local magic size
  { read -r magic; read -r size; } < "$1"
  [ "$magic" = P6 ] || showcase_fail "$1 is not a binary PPM"
  echo "$size"
}

# showcase_pixel <ppm> <x> <y>: prints the "r g b" of pixel x, y counted from the top left.
showcase_pixel() {
  local width height header
  read -r width height <<<"$(showcase_frame_size "$1")"
  [ "$2" -ge 0 ] && [ "$2" -lt "$width" ] && [ "$3" -ge 0 ] && [ "$3" -lt "$height" ] \
    || showcase_fail "pixel $2, $3 lies outside the $width x $height frame $1"
  header=$(( 3 + ${#width} + 1 + ${#height} + 1 + 4 ))
  od -An -tu1 -j $((header + ($3 * width + $2) * 3)) -N3 "$1" | xargs
}

# showcase_check_pixel <ppm> <x> <y> "<r> <g> <b>" <tolerance> <what>: each channel within the
# tolerance.
showcase_check_pixel() {
  local expected=($4) actual i difference
  read -r -a actual <<<"$(showcase_pixel "$1" "$2" "$3")"
  for i in 0 1 2; do
    difference=$(( ${actual[i]:-999} - ${expected[i]} ))
    [ "${difference#-}" -le "$5" ] \
      || showcase_fail "$(basename "$1") shows ${actual[*]} at $2, $3 where $6 should be ${expected[*]} (within $5)"
  done
}

# showcase_object_numbers <description.json> <object name> <key>: the numbers of that key of the
# named object of a description ("position", "scale", "color"), separated by spaces.
showcase_object_numbers() {
  tr -d '\n' < "$1" | grep -o "\"name\": \"$2\"[^}]*\"$3\": \[[^]]*\]" | head -n 1 | sed -e "s/.*\"$3\": \[//" -e 's/\]//' -e 's/,/ /g'
}

# showcase_project <x> <y> <z> <camera x y z> <vertical field of view>: the pixel of a world point
# in the 320 x 240 frame of a camera looking along +z.
showcase_project() {
  awk -v x="$1" -v y="$2" -v z="$3" -v cx="$4" -v cy="$5" -v cz="$6" -v fov="$7" 'BEGIN {
    t = sin(fov * 3.14159265 / 360) / cos(fov * 3.14159265 / 360); d = z - cz;
    px = (1 + (x - cx) / (d * t * 320 / 240)) * 160; py = (1 - (y - cy) / (d * t)) * 120;
    printf "%d %d\n", px, py }'
}

# showcase_fountain_box <x> <y> <z> <reach> <fall> <camera x y z> <vertical field of view>: the
# screen box "left top right bottom" of a fountain at (x, y, z) whose particles stay within reach
# of it on every axis and fall at most fall further below: the projection of that world box's
# eight corners.
showcase_fountain_box() {
  local corners="" dx dy dz wx wy wz
  for dx in -1 1; do for dy in -1 1; do for dz in -1 1; do
    read -r wx wy wz <<<"$(awk -v x="$1" -v y="$2" -v z="$3" -v a="$4" -v f="$5" -v dx="$dx" -v dy="$dy" -v dz="$dz" \
      'BEGIN { printf "%f %f %f", x + dx * a, (dy < 0 ? y - a - f : y + a), z + dz * a }')"
    corners="$corners $(showcase_project "$wx" "$wy" "$wz" "$6" "$7" "$8" "$9")"
  done; done; done
  echo $corners | awk '{ l = 1e9; t = 1e9; r = -1e9; b = -1e9;
    for (i = 1; i <= NF; i += 2) { if ($i < l) l = $i; if ($i > r) r = $i; if ($(i+1) < t) t = $(i+1); if ($(i+1) > b) b = $(i+1) }
    printf "%d %d %d %d", l, t, r, b }'
}

# The frame column of a world x and the frame row of a world y on the plane z 0, for a camera at
# (camera x or y, camera z < 0) looking along +z with the given vertical field of view.
# showcase_column_of x camera_x camera_z fov width height; showcase_row_of y camera_y camera_z fov height
showcase_column_of() {
  awk -v x="$1" -v cx="$2" -v cz="$3" -v fov="$4" -v w="$5" -v h="$6" \
    'BEGIN { t = sin(fov * 3.14159265 / 360) / cos(fov * 3.14159265 / 360); printf "%d", w / 2 + (x - cx) / (-cz * t) * (h / 2) }'
}
showcase_row_of() {
  awk -v y="$1" -v cy="$2" -v cz="$3" -v fov="$4" -v h="$5" \
    'BEGIN { t = sin(fov * 3.14159265 / 360) / cos(fov * 3.14159265 / 360); printf "%d", h / 2 - (y - cy) / (-cz * t) * (h / 2) }'
}
# A colour channel 0..1 as its byte.
showcase_byte_of() { awk -v c="$1" 'BEGIN { printf "%d", c * 255 + 0.5 }'; }

# showcase_colour_in_box <ppm> <r> <g> <b> <left> <top> <right> <bottom>: prints "inside outside",
# the counts of pixels within 2 of that colour on every channel inside the box (edges included)
# and outside it.
showcase_colour_in_box() {
  local width height header
  read -r width height <<<"$(showcase_frame_size "$1")"
  header=$(( 3 + ${#width} + 1 + ${#height} + 1 + 4 ))
  tail -c +$((header + 1)) "$1" | od -An -v -tu1 -w3 | awk -v w="$width" -v r="$2" -v g="$3" -v b="$4" \
    -v l="$5" -v t="$6" -v rt="$7" -v bt="$8" '
    function near(a, e) { return a - e <= 2 && e - a <= 2 }
    { x = (NR - 1) % w; y = int((NR - 1) / w);
      if (near($1, r) && near($2, g) && near($3, b)) { if (x >= l && x <= rt && y >= t && y <= bt) inside++; else outside++ } }
    END { printf "%d %d", inside, outside }'
}

# showcase_description_number <description> <key>: the first number stored under that key.
showcase_description_number() { tr -d '\n' < "$1" | grep -o "\"$2\": [-0-9.]*" | head -n1 | sed 's/.*: //'; }

# showcase_fountain_sparks <run> <description> <object>: the check a plain spark fountain's frame 200
# must pass on both devices. Every spark starts within the radius, moves at most speed x lifetime
# and falls at most g t^2 / 2 in its life; half its size pads the box. The box of those reaches in
# world space, projected through its corners, is the screen box: at least 20 pixels of the
# object's colour inside it and none outside, on OpenGL core and on Vulkan.
showcase_fountain_sparks() {
  local run="$1" description="$2" object="$3"
  local camera_x camera_y camera_z x y z cr cg cb field_of_view lifetime speed size radius
  local reach fall pad left top right bottom
  read -r camera_x camera_y camera_z <<<"$(showcase_object_numbers "$description" "Main Camera" position)"
  read -r x y z <<<"$(showcase_object_numbers "$description" "$object" position)"
  read -r cr cg cb _ <<<"$(showcase_object_numbers "$description" "$object" color)"
  field_of_view="$(showcase_description_number "$description" fieldOfView)"
  lifetime="$(showcase_description_number "$description" lifetime)"
  speed="$(showcase_description_number "$description" speed)"
  size="$(showcase_description_number "$description" size)"
  radius="$(showcase_description_number "$description" radius)"
  read -r reach fall pad <<<"$(awk -v v="$speed" -v t="$lifetime" -v r="$radius" -v s="$size" \
    'BEGIN { printf "%f %f %f", r + v * t, 0.5 * 9.81 * t * t, s }')"
  read -r left top right bottom <<<"$(showcase_fountain_box "$x" "$y" "$z" \
    "$(awk -v a="$reach" -v p="$pad" 'BEGIN { printf "%f", a + p }')" "$fall" "$camera_x" "$camera_y" "$camera_z" "$field_of_view")"
  showcase_colour_only_in_box "$run" "$cr" "$cg" "$cb" "$left" "$top" "$right" "$bottom" spark fountain
}

# showcase_colour_only_in_box <run> <r> <g> <b> (channels 0..1) <left> <top> <right> <bottom>
# <colour word> <object word>: on OpenGL core and on Vulkan, frame 200 shows at least 20 pixels
# of that colour inside the box and none outside it.
showcase_colour_only_in_box() {
  local run="$1" r g b left="$5" top="$6" right="$7" bottom="$8" colour="$9" object="${10}" device inside outside
  r="$(showcase_byte_of "$2")"; g="$(showcase_byte_of "$3")"; b="$(showcase_byte_of "$4")"
  for device in glcore vulkan; do
    read -r inside outside <<<"$(showcase_colour_in_box "$run/$device-frame.ppm" "$r" "$g" "$b" "$left" "$top" "$right" "$bottom")"
    [ "$inside" -ge 20 ] || showcase_fail "$device: only $inside $colour pixels inside the $object's screen box ($left, $top)-($right, $bottom)"
    [ "$outside" -eq 0 ] || showcase_fail "$device: $outside $colour pixels outside the $object's screen box ($left, $top)-($right, $bottom)"
    echo "$device: $inside $colour pixels inside the $object's box, none outside"
  done
}
