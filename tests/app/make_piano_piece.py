#!/usr/bin/python3
"""A short piano piece for the real-time dialog's network: the notes below written by mido and rendered by
FluidSynth (TimGM6mb), brought by sox to 16-bit mono at 22050 Hz. Prints each note as "<onset s> <key>".

usage: make_piano_piece.py OUT.mid OUT.wav
"""
import subprocess
import sys

import mido

# (onset s, length s, key): a melody, a chord of three and a low note.
NOTES = [(0.30, 0.40, 60), (0.80, 0.40, 64), (1.30, 0.50, 67), (1.30, 0.50, 72), (1.30, 0.50, 76), (2.00, 0.50, 45),
         (2.60, 0.40, 71)]


def main():
    mid, wav = sys.argv[1], sys.argv[2]
    events = sorted([(round(t * 960), 1, k) for t, _, k in NOTES] + [(round((t + d) * 960), 0, k) for t, d, k in NOTES])
    midi = mido.MidiFile(ticks_per_beat=480)
    track = mido.MidiTrack()
    midi.tracks.append(track)
    track.append(mido.MetaMessage("set_tempo", tempo=500000, time=0))
    now = 0
    for tick, on, key in events:
        track.append(mido.Message("note_on" if on else "note_off", note=key, velocity=100 if on else 0, time=tick - now))
        now = tick
    midi.save(mid)
    raw = wav + ".fluid.wav"
    subprocess.run(["fluidsynth", "-ni", "-q", "-g", "0.6", "-r", "44100", "-F", raw, "/usr/share/sounds/sf2/TimGM6mb.sf2",
                    mid], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["sox", "-R", raw, "-r", "22050", "-c", "1", "-b", "16", wav, "trim", "0", "3.2", "gain", "-n", "-1"],
                   check=True)
    for t, _, k in NOTES:
        print(f"{t:.2f} {k}")


if __name__ == "__main__":
    main()
