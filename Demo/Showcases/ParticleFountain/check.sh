#!/usr/bin/env bash
# The particle fountain: the scene with its spark fountain loads and runs in every run without a
# logged error (the emission itself is checked by the data builder's test of this description;
# drawing the sparks is the particle drawing showcase's). A player without the physics module's
# interface falls back to the default gravity and says so in one warning per process: never more
# than one, however many updates reach it.
set -u
source "$(dirname "$0")/../showcase-lib.sh"
run="$1"

for name in headless glcore vulkan; do
  log="$run/$name.log"
  [ -s "$log" ] || showcase_fail "$name: no log"
  showcase_no_errors "$log" "$name run"
  warnings="$(grep -c "The ParticleSystem uses a gravityModifier, but the Physics Module is stripped" "$log")"
  [ "$warnings" -le 1 ] || showcase_fail "$name: the missing-physics gravity warning came $warnings times"
done
echo "check ParticleFountain: the fountain ran in all three runs without an error"
