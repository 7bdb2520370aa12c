#!/usr/bin/env bash
# Makes the note network's fixtures with sox, 22,050 Hz mono 16-bit without dither (the same samples on
# every run): a plucked chord, a melody with repeated notes (its first note at the first sample, its last
# ringing to the end, over three windows), digital silence and a clipped square wave.
#   fixtures.sh OUTDIR
set -euo pipefail
out=$1
mkdir -p "$out"
gen=(-R -D -r 44100 -c 1 -n -r 22050 -c 1 -b 16)  # sox plucks at 44,100 Hz; rate makes 22,050
sox -R -D -r 44100 -c 4 -n -r 22050 -c 1 -b 16 "$out/chord.wav" synth 1.3 pluck 261.63 pluck 329.63 pluck 392.00 pluck 523.25 \
  remix 1-4 gain -n -3
notes=(329.63 329.63 392.00 392.00 392.00 523.25 523.25 440.00 440.00 440.00 349.23 349.23 293.66 293.66 261.63 261.63)
parts=()
for i in "${!notes[@]}"; do
  sox "${gen[@]}" "$out/melody-$i.wav" synth 0.25 pluck "${notes[$i]}" gain -n -6
  parts+=("$out/melody-$i.wav")
done
sox -R -D "${parts[@]}" "$out/melody.wav"
rm -f "${parts[@]}"
sox "${gen[@]}" "$out/silence.wav" trim 0 0.5
sox "${gen[@]}" "$out/square.wav" synth 1 square 110 gain 6 2>/dev/null
