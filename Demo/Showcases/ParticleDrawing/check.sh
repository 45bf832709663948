#!/usr/bin/env bash
# The particle drawing showcase: a cyan spark fountain drawn as camera-facing quads in front of the
# camera over a plain background. Frame 200 shows at least 20 cyan pixels inside the box every
# spark can reach on screen and none outside it, on OpenGL core and on Vulkan; no run logs an error.
set -u
run="$1"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/../showcase-lib.sh"
description="$here/ParticleDrawing.json"

for name in headless glcore vulkan; do
  [ -s "$run/$name.log" ] || showcase_fail "$name: no log"
  showcase_no_errors "$run/$name.log" "$name run"
  showcase_require_line "$run/$name.log" "^SparkFountainTimer: [0-9]+ frames drawn, quitting$" "the scene ran its frames ($name)"
done

showcase_fountain_sparks "$run" "$description" Fountain
echo "check ParticleDrawing: the cyan sparks show inside the fountain's screen box and nowhere else, on both devices, and no run logs an error"
