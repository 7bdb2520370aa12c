#!/usr/bin/python3
"""Makes the piano pieces bench/realtime/live_network.py plays through the live road, in a folder.

Each piece is a melody over broken chords and a bass line in a key and tempo drawn from its seed, written as
a MIDI file with mido and rendered by FluidSynth on a piano (program 0), brought by sox to 16-bit mono at
22050 Hz, peak 1 dB under full scale. Two halves: the tuning half (seeds 1 and 2, TimGM6mb) and the held-out
half (seeds 5 and 6, csound's sf_GMbank), whose pieces and renderer the live settings were never tuned on
(seeds 3 and 4 on FluidR3_GM were looked at while tuning). Writes <name>.mid, <name>.wav and truth.txt lines
"<name> <half>". Packages: fluidsynth sox python3-mido timgm6mb-soundfont csound-soundfont.

usage: live_network_input.py FOLDER [SECONDS]
"""
import os
import random
import subprocess
import sys

import mido

SOUNDFONTS = {"tuning": "/usr/share/sounds/sf2/TimGM6mb.sf2", "held-out": "/usr/share/sounds/sf2/sf_GMbank.sf2"}
PIECES = [("piece1", 1, "tuning"), ("piece2", 2, "tuning"), ("piece5", 5, "held-out"), ("piece6", 6, "held-out")]
TICKS = 480
MAJOR = [0, 2, 4, 5, 7, 9, 11]


def piece(seed, seconds):
    rng = random.Random(seed)
    tempo = rng.choice([80, 96, 110, 126])
    tonic = rng.randint(55, 64)
    beat = 60.0 / tempo
    notes = []  # (start s, duration s, key, velocity)
    t = 0.5
    degree = 0
    while t < seconds - 2 * beat:
        # A bar: the chord's root in the bass, the chord broken in eighths, a melody of quarters and eighths.
        root = tonic + MAJOR[degree % 7] - 12
        chord = [root + 12, root + 12 + (3 if degree in (1, 2, 5) else 4), root + 19]
        notes.append((t, 4 * beat * 0.95, root - 12 + (12 if root - 12 < 33 else 0), rng.randint(70, 90)))
        for i in range(8):
            notes.append((t + i * beat / 2, beat / 2 * 0.9, chord[i % 3], rng.randint(50, 70)))
        m = t
        while m < t + 4 * beat - 1e-6:
            length = beat if rng.random() < 0.6 else beat / 2
            key = tonic + 12 + MAJOR[rng.randint(0, 6)] + (12 if rng.random() < 0.2 else 0)
            notes.append((m, length * 0.9, key, rng.randint(80, 110)))
            m += length
        t += 4 * beat
        degree = rng.choice([0, 3, 4, 5, 1])
    return notes


def write(notes, path):
    events = []
    for start, duration, key, velocity in notes:
        events.append((round(start * 2 * TICKS), 1, key, velocity))
        events.append((round((start + duration) * 2 * TICKS), 0, key, 0))
    events.sort(key=lambda e: (e[0], e[1], e[2]))
    midi = mido.MidiFile(ticks_per_beat=TICKS)
    track = mido.MidiTrack()
    midi.tracks.append(track)
    track.append(mido.MetaMessage("set_tempo", tempo=500000, time=0))
    track.append(mido.Message("program_change", program=0, time=0))
    now = 0
    for tick, on, key, velocity in events:
        track.append(mido.Message("note_on" if on else "note_off", note=key, velocity=velocity, time=tick - now))
        now = tick
    midi.save(path)


def main():
    folder = sys.argv[1]
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 20.0
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "truth.txt"), "w") as truth:
        for name, seed, half in PIECES:
            mid = os.path.join(folder, name + ".mid")
            write(piece(seed, seconds), mid)
            raw = os.path.join(folder, name + ".fluid.wav")
            subprocess.run(["fluidsynth", "-ni", "-q", "-g", "0.6", "-r", "44100", "-F", raw, SOUNDFONTS[half], mid],
                           check=True, stdout=subprocess.DEVNULL)
            subprocess.run(["sox", "-R", raw, "-r", "22050", "-c", "1", "-b", "16",
                            os.path.join(folder, name + ".wav"), "gain", "-n", "-1"], check=True)
            os.remove(raw)
            truth.write(f"{name} {half}\n")


if __name__ == "__main__":
    main()
