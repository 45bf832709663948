#!/usr/bin/env bash
# The particle scripting showcase: a script on a cyan spark fountain bursts 40 sparks at frame 150
# (logging a count of at least 40) and stops it at frame 250 (logging that it no longer emits), in
# every run. Frame 200 still shows the fountain: at least 20 cyan pixels inside the box every spark
# can reach on screen and none outside it, on OpenGL core and on Vulkan; no run logs an error.
set -u
run="$1"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/../showcase-lib.sh"
description="$here/ParticleScripting.json"

for name in headless glcore vulkan; do
  [ -s "$run/$name.log" ] || showcase_fail "$name: no log"
  showcase_no_errors "$run/$name.log" "$name run"
  showcase_require_line "$run/$name.log" "^FountainBurster: [0-9]+ frames run, quitting$" "the scene ran its frames ($name)"
  count="$(grep -E -o '^particles: [0-9]+$' "$run/$name.log" | head -n1 | sed 's/.*: //')"
  [ -n "$count" ] || showcase_fail "$name: the script logged no particle count"
  [ "$count" -ge 40 ] || showcase_fail "$name: $count particles after a burst of 40"
  showcase_require_line "$run/$name.log" "^isEmitting: False$" "the stopped fountain ($name)"
  emitted_line="$(grep -n -E '^particles: ' "$run/$name.log" | head -n1 | cut -d: -f1)"
  stopped_line="$(grep -n -E '^isEmitting: ' "$run/$name.log" | head -n1 | cut -d: -f1)"
  [ "$emitted_line" -lt "$stopped_line" ] || showcase_fail "$name: the stop was logged before the burst"
done

showcase_fountain_sparks "$run" "$description" Fountain
echo "check ParticleScripting: the script's burst and stop were logged in every run, the cyan sparks show inside the fountain's screen box and nowhere else on both devices, and no run logs an error"
