#!/usr/bin/env bash
# The audio system starts in every run: the log names the output it uses, the mixer runs a second
# of output at the description's sample rate, and SDL's disk driver file holds that output, all of
# it silence (nothing plays here).
set -u
run="$1"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/../showcase-lib.sh"
description="$here/AudioStartup.json"
rate="$(sed -n 's/.*"sampleRate": \([0-9]*\).*/\1/p' "$description" | head -n 1)"

for name in headless glcore vulkan; do
  log="$run/$name.log"
  showcase_no_errors "$log" "$name run"
  showcase_require_line "$log" "^AudioManager: Using [^:]+: .+" "the audio output ($name)"
  showcase_require_line "$log" "AudioStartup: the mixer ran [0-9.]+ s at $rate Hz" "the mixer running at $rate Hz ($name)"
  audio="$run/$name-audio.raw"
  [ -s "$audio" ] || showcase_fail "$name: SDL's disk driver wrote no audio to $audio"
  nonzero="$(tr -d '\000' < "$audio" | wc -c)"
  [ "$nonzero" = 0 ] || showcase_fail "$name: $audio holds $nonzero bytes that are not silence"
done
echo "check AudioStartup: every run started its audio output at $rate Hz and mixed $(stat -c %s "$run/headless-audio.raw") bytes of silence headless"
