#!/usr/bin/env bash
# A jingle through a director: in every run the log shows the director's asset creating its clip
# playable and no error, and SDL's disk driver file holds, on both channels, the looping 440 Hz
# music at its clip's level from the start and the 880 Hz jingle at its clip's level, starting the
# asset's start delay after the music (the director plays on awake on the mixer's clock) and
# lasting its clip's length.
set -u
run="$1"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/../showcase-lib.sh"
description="$here/DirectorJingle.json"
checker="$run/../../KavriAudioCheck"
[ -x "$checker" ] || showcase_fail "the audio checker $checker is missing (build the KavriAudioCheck target)"
rate="$(sed -n 's/.*"sampleRate": \([0-9]*\).*/\1/p' "$description" | head -n 1)"

clip_field() { # <clip name> <field: 1 frequency, 2 amplitude, 3 seconds>
  sed -n "s/.*\"name\": \"$1\", \"tone\": { \"frequency\": \([0-9.]*\), \"amplitude\": \([0-9.]*\) }, \"seconds\": \([0-9.]*\).*/\\$2/p" "$description" | head -n 1
}
music_hz="$(clip_field Music 1)" music_amplitude="$(clip_field Music 2)"
jingle_hz="$(clip_field Jingle 1)" jingle_amplitude="$(clip_field Jingle 2)" jingle_seconds="$(clip_field Jingle 3)"
delay="$(sed -n 's/.*public double startDelay = \([0-9.]*\);.*/\1/p' "$here/JingleAsset.cs")"
[ -n "$music_hz" ] && [ -n "$jingle_hz" ] && [ -n "$jingle_seconds" ] && [ -n "$delay" ] \
  || showcase_fail "cannot read the clips and the start delay from $description and JingleAsset.cs"
music_db="$(awk -v a="$music_amplitude" 'BEGIN { printf "%.3f", 20 * log(a) / log(10) }')"
jingle_db="$(awk -v a="$jingle_amplitude" 'BEGIN { printf "%.3f", 20 * log(a) / log(10) }')"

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
  showcase_require_line "$log" "^JingleAsset: created the clip playable of Jingle into the output of Jingle" "the asset's creation ($name)"
  showcase_require_line "$log" "^DirectorJingle: the mixer ran [0-9.]+ s" "the mixer running ($name)"
  audio="$run/$name-audio.raw"
  [ -s "$audio" ] || showcase_fail "$name: SDL's disk driver wrote no audio to $audio"
  onset="$("$checker" "$audio" "$rate" 2 onset 0 0.001 | awk '{ print $2 }')"
  [ -n "$onset" ] && [ "$onset" != none ] || showcase_fail "$name: $audio holds no sound"
  length="$("$checker" "$audio" "$rate" 2 length | awk '{ print $2 }')"
  awk -v l="$length" -v o="$onset" -v d="$delay" -v s="$jingle_seconds" 'BEGIN { exit !(l >= o + d + s + 0.3) }' \
    || showcase_fail "$name: $audio holds only $length s, the sound starting at $onset s"
  # The jingle's start and end: the first and last 20 ms windows after the onset where 880 Hz is
  # within 6 dB of its clip's level.
  read -r start end <<<"$(
    t="$onset"; first=""; last=""
    stop="$(awk -v o="$onset" -v d="$delay" -v s="$jingle_seconds" 'BEGIN { printf "%.3f", o + d + s + 0.2 }')"
    while awk -v t="$t" -v e="$stop" 'BEGIN { exit !(t < e) }'; do
      level="$("$checker" "$audio" "$rate" 2 tone 0 "$jingle_hz" "$t" 0.02 | awk '{ print $6 }')"
      if awk -v l="$level" -v e="$jingle_db" 'BEGIN { exit !(l >= e - 6) }'; then
        [ -z "$first" ] && first="$t"
        last="$t"
      fi
      t="$(awk -v t="$t" 'BEGIN { printf "%.3f", t + 0.02 }')"
    done
    echo "${first:-none} ${last:-none}")"
  [ "$start" != none ] || showcase_fail "$name: no $jingle_hz Hz jingle in $audio"
  near "$(awk -v s="$start" -v o="$onset" 'BEGIN { print s - o }')" "$delay" 0.15 \
    || showcase_fail "$name: the jingle starts at $start s, not about $delay s after the music at $onset s"
  heard="$(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.3f", e + 0.02 - s }')"
  near "$heard" "$jingle_seconds" 0.06 || showcase_fail "$name: the jingle lasts $heard s, not its clip's $jingle_seconds s"
  middle="$(awk -v s="$start" 'BEGIN { printf "%.3f", s + 0.2 }')"
  steady="$(awk -v o="$onset" 'BEGIN { printf "%.3f", o + 0.05 }')"
  for channel in 0 1; do
    read -r peak level <<<"$(tone "$audio" "$channel" "$jingle_hz" "$middle" 0.5)"
    near "$peak" "$jingle_hz" "$(awk -v f="$jingle_hz" 'BEGIN { print f / 100 }')" \
      || showcase_fail "$name: the jingle peaks at $peak Hz on channel $channel, not within 1 % of $jingle_hz Hz"
    near "$level" "$jingle_db" 0.5 || showcase_fail "$name: the jingle is at $level dB on channel $channel, not its clip's $jingle_db dB (within 0.5 dB)"
    read -r peak music <<<"$(tone "$audio" "$channel" "$music_hz" "$steady" 0.4)"
    near "$peak" "$music_hz" "$(awk -v f="$music_hz" 'BEGIN { print f / 100 }')" \
      || showcase_fail "$name: the music peaks at $peak Hz on channel $channel, not within 1 % of $music_hz Hz"
    near "$music" "$music_db" 0.5 || showcase_fail "$name: the music is at $music dB on channel $channel, not its clip's $music_db dB (within 0.5 dB)"
  done
  summary="$summary $name: music from $onset s at $music dB, jingle from $start s for $heard s at $level dB;"
done
echo "check DirectorJingle: $music_hz Hz music at $music_db dB and the director's $jingle_hz Hz jingle at $jingle_db dB, $delay s later, in every run:$summary"
