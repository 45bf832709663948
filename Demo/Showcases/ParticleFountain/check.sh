#!/usr/bin/env bash
# The particle fountain: the scene with its spark fountain loads and runs in every run without a
# logged error (the emission itself is checked by the data builder's test of this description;
# drawing the sparks is the particle drawing showcase's).
set -u
source "$(dirname "$0")/../showcase-lib.sh"
run="$1"

for name in headless glcore vulkan; do
  log="$run/$name.log"
  [ -s "$log" ] || showcase_fail "$name: no log"
  showcase_no_errors "$log" "$name run"
  if grep -q "ParticleSystem" "$log"; then
    grep -n "ParticleSystem" "$log" | head -n 5
    showcase_fail "$name: the particle system reported something"
  fi
done
echo "check ParticleFountain: the fountain ran in all three runs without an error"
