#!/usr/bin/env bash
# The mixer and movie showcase: in every run the 440 Hz tone, routed through the mixer's Music
# group, plays at its clip's level less the "Normal" snapshot's 6.02 dB until the probe switches
# to "Quiet" at frame 100, and at its clip's level less 12.04 dB after that, in that order, on
# both channels of SDL's disk driver file; in each windowed run the frame read back at 200 shows
# the looping movie on the quad's centre in the colour the BT.601 tables give its Y'CbCr (within
# 2). Every number comes from the description and the scripts.
set -u
run="$1"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/../showcase-lib.sh"
description="$here/MixerAndMovie.json"
flat="$(tr -d '\n' < "$description")"
checker="$run/../../KavriAudioCheck"
[ -x "$checker" ] || showcase_fail "the audio checker $checker is missing (build the KavriAudioCheck target)"
rate="$(sed -n 's/.*"sampleRate": \([0-9]*\).*/\1/p' "$description" | head -n 1)"
tone_hz="$(grep -o '"name": "Tone", "tone": { "frequency": [0-9.]*' <<<"$flat" | awk '{ print $NF }')"
tone_amplitude="$(grep -o '"name": "Tone", "tone": { "frequency": [0-9.]*, "amplitude": [0-9.]*' <<<"$flat" | awk '{ print $NF }')"
snapshot_db() { grep -o "\"name\": \"$1\", \"volumes\": { \"Music\": [-0-9.]*" <<<"$flat" | awk '{ print $NF }'; }
normal_db="$(snapshot_db Normal)" quiet_db="$(snapshot_db Quiet)"
switch_frame="$(sed -n 's/.*public int switchFrame = \([0-9]*\);.*/\1/p' "$here/MixerAndMovieProbe.cs")"
[ -n "$rate" ] && [ -n "$tone_hz" ] && [ -n "$tone_amplitude" ] && [ -n "$normal_db" ] && [ -n "$quiet_db" ] && [ -n "$switch_frame" ] \
  || showcase_fail "cannot read the rate, the tone, the snapshots and the switch frame from the description and the probe"
clip_db="$(awk -v a="$tone_amplitude" 'BEGIN { printf "%.3f", 20 * log(a) / log(10) }')"
first_db="$(awk -v c="$clip_db" -v s="$normal_db" 'BEGIN { printf "%.3f", c + s }')"
second_db="$(awk -v c="$clip_db" -v s="$quiet_db" 'BEGIN { printf "%.3f", c + s }')"

# The movie's colour through the fixed-point BT.601 tables (shifts round towards minus infinity).
read -r movie_y movie_cb movie_cr <<<"$(grep -o '"colour": \[[^]]*\]' <<<"$flat" | head -n 1 | sed -e 's/.*\[//' -e 's/\]//' -e 's/,/ /g')"
expected_rgb="$(awk -v y="$movie_y" -v u="$movie_cb" -v v="$movie_cr" 'function shift(n) { return int(n / 256) - (n < 0 && n % 256 != 0 ? 1 : 0) }
  function clamp(n) { return n < 0 ? 0 : (n > 255 ? 255 : n) }
  BEGIN { l = shift(298 * y - 4768); r = shift(409 * v - 52224); gv = shift(208 * v - 26496); gu = shift(100 * u - 12672); b = shift(516 * u - 65920)
    printf "%d %d %d", clamp(l + r), clamp(l - gu - gv), clamp(l + b) }')"
read -r camera_x camera_y camera_z <<<"$(showcase_object_numbers "$description" "Main Camera" position)"
read -r screen_x screen_y screen_z <<<"$(showcase_object_numbers "$description" "Screen" position)"
fov="$(grep -o '"fieldOfView": [0-9.]*' <<<"$flat" | awk '{ print $2 }')"

near() { # <measured> <expected> <tolerance>
  awk -v m="$1" -v e="$2" -v t="$3" 'BEGIN { d = m - e; if (d < 0) d = -d; exit !(d <= t) }'
}
level() { # <audio> <channel> <from> <length> -> dB of the tone
  "$checker" "$1" "$rate" 2 tone "$2" "$tone_hz" "$3" "$4" | awk '{ print $6 }'
}

summary=""
for name in headless glcore vulkan; do
  log="$run/$name.log"
  showcase_no_errors "$log" "$name run"
  showcase_require_line "$log" "^MixerAndMovie: the music plays into Mixer/Music from DSP time [0-9.]+ s" "the music's mixer group ($name)"
  showcase_require_line "$log" "^MixerAndMovie: the movie plays \(loop True, " "the movie playing ($name)"
  showcase_require_line "$log" "^MixerAndMovie: switched to Quiet at frame $switch_frame, DSP time [0-9.]+ s" "the switch at frame $switch_frame ($name)"
  showcase_require_line "$log" "^MixerAndMovie: frame [0-9]+, quitting" "the probe's quit ($name)"
  switched="$(sed -n 's/^MixerAndMovie: switched to Quiet at frame [0-9]*, DSP time \([0-9.]*\) s.*/\1/p' "$log" | head -n 1)"
  audio="$run/$name-audio.raw"
  [ -s "$audio" ] || showcase_fail "$name: SDL's disk driver wrote no audio to $audio"
  onset="$("$checker" "$audio" "$rate" 2 onset 0 0.001 | awk '{ print $2 }')"
  [ -n "$onset" ] && [ "$onset" != none ] || showcase_fail "$name: $audio holds no sound"
  length="$("$checker" "$audio" "$rate" 2 length | awk '{ print $2 }')"
  # The first plateau from a quarter of a second after the onset to a tenth before the switch, the
  # second from a tenth after the switch for half a second.
  read -r first_from first_length second_from <<<"$(awk -v o="$onset" -v s="$switched" 'BEGIN { printf "%.6f %.6f %.6f", o + 0.25, s - 0.1 - (o + 0.25), s + 0.1 }')"
  awk -v l="$first_length" 'BEGIN { exit !(l >= 0.5) }' || showcase_fail "$name: only $first_length s of sound before the switch at $switched s (onset $onset s)"
  awk -v l="$length" -v s="$second_from" 'BEGIN { exit !(l >= s + 0.5) }' || showcase_fail "$name: $audio holds only $length s, the switch at $switched s"
  for channel in 0 1; do
    before="$(level "$audio" "$channel" "$first_from" "$first_length")"
    after="$(level "$audio" "$channel" "$second_from" 0.5)"
    near "$before" "$first_db" 0.5 || showcase_fail "$name: before the switch the tone is at $before dB on channel $channel, not $first_db dB (its clip's $clip_db dB and Normal's $normal_db dB, within 0.5 dB)"
    near "$after" "$second_db" 0.5 || showcase_fail "$name: after the switch the tone is at $after dB on channel $channel, not $second_db dB (its clip's $clip_db dB and Quiet's $quiet_db dB, within 0.5 dB)"
  done
  summary="$summary $name: onset $onset s, $before dB, switch at $switched s, $after dB;"
done

for name in glcore vulkan; do
  frame="$run/$name-frame.ppm"
  [ -s "$frame" ] || showcase_fail "$name: no frame was read back"
  read -r width height <<<"$(showcase_frame_size "$frame")"
  read -r x y <<<"$(awk -v sx="$screen_x" -v sy="$screen_y" -v cx="$camera_x" -v cy="$camera_y" -v cz="$camera_z" -v sz="$screen_z" -v fov="$fov" -v w="$width" -v h="$height" 'BEGIN {
    t = sin(fov * 3.14159265 / 360) / cos(fov * 3.14159265 / 360); d = sz - cz
    printf "%d %d", (1 + (sx - cx) / (d * t * w / h)) * w / 2, (1 - (sy - cy) / (d * t)) * h / 2 }')"
  showcase_check_pixel "$frame" "$x" "$y" "$expected_rgb" 2 "the movie on the quad's centre ($name)"
  summary="$summary $name: centre ($x, $y) $(showcase_pixel "$frame" "$x" "$y");"
done
echo "check MixerAndMovie: the $tone_hz Hz tone at $first_db dB then $second_db dB after the switch to Quiet, the movie at $expected_rgb:$summary"
