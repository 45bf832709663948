#!/usr/bin/env bash
# Music and a 3D tone: in every run the log shows the scene starting on the mixer's clock and the
# mixer running on, and SDL's disk driver file holds, on both channels, the looping 440 Hz music
# at its clip's level (2D) and the 660 Hz chime four units ahead of the listener at a quarter of
# its clip's level (logarithmic rolloff from a minimum distance of 1: -12.04 dB), both starting
# together within the first frames of the mix; and the 880 Hz hum that a script filter, played as
# its source's generator, writes on the mixer thread through the managed runtime.
set -u
run="$1"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/../showcase-lib.sh"
description="$here/AudioSources.json"
checker="$run/../../KavriAudioCheck"
[ -x "$checker" ] || showcase_fail "the audio checker $checker is missing (build the KavriAudioCheck target)"
rate="$(sed -n 's/.*"sampleRate": \([0-9]*\).*/\1/p' "$description" | head -n 1)"

# The clips' frequencies and amplitudes, and the chime's distance from the camera, from the
# description.
clip_field() { # <clip name> <field>
  sed -n "s/.*\"name\": \"$1\", \"tone\": { \"frequency\": \([0-9.]*\), \"amplitude\": \([0-9.]*\) }.*/\\$2/p" "$description" | head -n 1
}
music_hz="$(clip_field Music 1)" music_amplitude="$(clip_field Music 2)"
chime_hz="$(clip_field Chime 1)" chime_amplitude="$(clip_field Chime 2)"
camera_z="$(sed -n 's/.*"name": "Main Camera".*"position": \[0, 0, \([-0-9.]*\)\].*/\1/p' "$description")"
chime_z="$(sed -n 's/.*"name": "Chime", "position": \[0, 0, \([-0-9.]*\)\].*/\1/p' "$description")"
min_distance="$(sed -n 's/.*"minDistance": \([0-9.]*\).*/\1/p' "$description" | head -n 1)"
[ -n "$music_hz" ] && [ -n "$chime_hz" ] && [ -n "$camera_z" ] && [ -n "$chime_z" ] && [ -n "$min_distance" ] \
  || showcase_fail "cannot read the clips, positions and minimum distance from $description"
# The hum's frequency and amplitude from its script's fields.
hum_script="$here/AudioSourcesHum.cs"
hum_hz="$(sed -n 's/.*public double frequency = \([0-9.]*\);.*/\1/p' "$hum_script")"
hum_amplitude="$(sed -n 's/.*public float amplitude = \([0-9.]*\)f;.*/\1/p' "$hum_script")"
[ -n "$hum_hz" ] && [ -n "$hum_amplitude" ] || showcase_fail "cannot read the hum's frequency and amplitude from $hum_script"
hum_db="$(awk -v a="$hum_amplitude" 'BEGIN { printf "%.3f", 20 * log(a) / log(10) }')"
# Logarithmic rolloff: min / distance beyond the minimum distance.
music_db="$(awk -v a="$music_amplitude" 'BEGIN { printf "%.3f", 20 * log(a) / log(10) }')"
chime_db="$(awk -v a="$chime_amplitude" -v c="$camera_z" -v s="$chime_z" -v m="$min_distance" \
  'BEGIN { d = s - c; if (d < 0) d = -d; g = d > m ? m / d : 1; printf "%.3f", 20 * log(a * g) / log(10) }')"

near() { # <measured> <expected> <tolerance>
  awk -v m="$1" -v e="$2" -v t="$3" 'BEGIN { d = m - e; if (d < 0) d = -d; exit !(d <= t) }'
}
tone() { # <audio> <channel> <Hz> <from> <length> -> "peak level"
  "$checker" "$1" "$rate" 2 tone "$2" "$3" "$4" "$5" | awk '{ print $4, $6 }'
}

summary=""
for name in headless glcore vulkan; do
  log="$run/$name.log"
  showcase_no_errors "$log" "$name run"
  showcase_require_line "$log" "^AudioSources: the scene started at DSP time [0-9.]+ s" "the scene start on the mixer's clock ($name)"
  showcase_require_line "$log" "AudioSources: the mixer ran [0-9.]+ s at $rate Hz" "the mixer running at $rate Hz ($name)"
  audio="$run/$name-audio.raw"
  [ -s "$audio" ] || showcase_fail "$name: SDL's disk driver wrote no audio to $audio"
  onset="$("$checker" "$audio" "$rate" 2 onset 0 0.001 | awk '{ print $2 }')"
  [ -n "$onset" ] && [ "$onset" != none ] || showcase_fail "$name: $audio holds no sound"
  # The file starts with the mixer's clock (and may open with whole buffers SDL wrote while the
  # device was still paused): the sound starts within a few blocks after the scene started.
  started="$(sed -n 's/^AudioSources: the scene started at DSP time \([0-9.]*\) s.*/\1/p' "$log" | head -n 1)"
  awk -v o="$onset" -v s="$started" 'BEGIN { exit !(o >= s - 0.05 && o <= s + 0.25) }' \
    || showcase_fail "$name: the sound starts at $onset s of $audio, not within a block before to a quarter of a second after the scene started at $started s"
  length="$("$checker" "$audio" "$rate" 2 length | awk '{ print $2 }')"
  awk -v l="$length" -v o="$onset" 'BEGIN { exit !(l >= o + 1.5) }' || showcase_fail "$name: $audio holds only $length s, the sound starting at $onset s"
  steady="$(awk -v o="$onset" 'BEGIN { printf "%.6f", o + 0.25 }')"
  first="$(awk -v o="$onset" 'BEGIN { printf "%.6f", o + 0.02 }')"
  for channel in 0 1; do
    read -r peak level <<<"$(tone "$audio" "$channel" "$music_hz" "$steady" 1.0)"
    near "$peak" "$music_hz" "$(awk -v f="$music_hz" 'BEGIN { print f / 100 }')" \
      || showcase_fail "$name: the music peaks at $peak Hz on channel $channel, not within 1 % of $music_hz Hz"
    near "$level" "$music_db" 0.5 || showcase_fail "$name: the music is at $level dB on channel $channel, not its clip's $music_db dB (within 0.5 dB)"
    read -r peak chime <<<"$(tone "$audio" "$channel" "$chime_hz" "$steady" 1.0)"
    near "$peak" "$chime_hz" "$(awk -v f="$chime_hz" 'BEGIN { print f / 100 }')" \
      || showcase_fail "$name: the chime peaks at $peak Hz on channel $channel, not within 1 % of $chime_hz Hz"
    near "$chime" "$chime_db" 0.5 || showcase_fail "$name: the chime is at $chime dB on channel $channel, not $chime_db dB (its clip's level less 12.04 dB, within 0.5 dB)"
    read -r peak hum <<<"$(tone "$audio" "$channel" "$hum_hz" "$steady" 1.0)"
    near "$peak" "$hum_hz" "$(awk -v f="$hum_hz" 'BEGIN { print f / 100 }')" \
      || showcase_fail "$name: the script filter's hum peaks at $peak Hz on channel $channel, not within 1 % of $hum_hz Hz"
    near "$hum" "$hum_db" 0.5 || showcase_fail "$name: the script filter's hum is at $hum dB on channel $channel, not $hum_db dB (within 0.5 dB)"
    # Both start together: a tenth of a second from the onset already holds both at their level.
    read -r _ early_music <<<"$(tone "$audio" "$channel" "$music_hz" "$first" 0.1)"
    read -r _ early_chime <<<"$(tone "$audio" "$channel" "$chime_hz" "$first" 0.1)"
    near "$early_music" "$music_db" 1.0 || showcase_fail "$name: the music is at $early_music dB just after the onset, not yet at $music_db dB"
    near "$early_chime" "$chime_db" 1.0 || showcase_fail "$name: the chime is at $early_chime dB just after the onset, not yet at $chime_db dB"
  done
  summary="$summary $name: scene at $started s, onset $onset s, music $level dB, chime $chime dB, hum $hum dB;"
done
echo "check AudioSources: music $music_hz Hz at $music_db dB chime $chime_hz Hz at $chime_db dB and the script filter's $hum_hz Hz at $hum_db dB in every run:$summary"
