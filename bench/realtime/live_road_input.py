#!/usr/bin/python3
"""Makes the input of bench_live_road in a folder: struck piano notes and chords at known times.

Writes input.mid (mido), renders it with FluidSynth (TimGM6mb), and brings the rendering to 16-bit mono
at 44100 Hz (input44100.wav) and 22050 Hz (input22050.wav), peak 1 dB under full scale, with sox. onsets.txt lists every struck key
as "<seconds> <MIDI key>", one line per key (a chord's keys share their time).

usage: live_road_input.py FOLDER [SECONDS]
"""
import os
import random
import subprocess
import sys

import mido

SOUNDFONT = "/usr/share/sounds/sf2/TimGM6mb.sf2"
TICKS = 480  # per beat; 120 beats a minute, so a tick is 1/960 s
STEP_TICKS = 672  # 0.7 s between strikes: every note has died down before the next one
LENGTH_TICKS = 384  # 0.4 s held


def main():
    folder = sys.argv[1]
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 30.0
    os.makedirs(folder, exist_ok=True)
    rng = random.Random(35)
    events = []  # (tick, keys)
    tick = TICKS  # half a second of silence first
    end = int(seconds * 2 * TICKS) - STEP_TICKS
    n = 0
    while tick < end:
        root = rng.randint(48, 76)
        if n % 3 == 2:
            keys = [root, root + 4, root + 7]  # a major triad
        else:
            keys = [root]
        events.append((tick, keys))
        # The strikes fall at every phase of the 10 ms capture period.
        tick += STEP_TICKS + rng.randint(0, 9)
        n += 1

    track = mido.MidiTrack()
    track.append(mido.MetaMessage("set_tempo", tempo=500000, time=0))
    track.append(mido.Message("program_change", program=0, channel=0, time=0))
    timeline = []
    for t, keys in events:
        for k in keys:
            timeline.append((t, 1, k))
            timeline.append((t + LENGTH_TICKS, 0, k))
    timeline.sort()
    last = 0
    for t, on, k in timeline:
        kind = "note_on" if on else "note_off"
        track.append(mido.Message(kind, note=k, velocity=100 if on else 0, channel=0, time=t - last))
        last = t
    track.append(mido.MetaMessage("end_of_track", time=int(seconds * 2 * TICKS) - last))
    mid = mido.MidiFile(ticks_per_beat=TICKS)
    mid.tracks.append(track)
    mid_path = os.path.join(folder, "input.mid")
    mid.save(mid_path)

    with open(os.path.join(folder, "onsets.txt"), "w") as f:
        for t, keys in events:
            for k in keys:
                f.write("%.6f %d\n" % (t / (2.0 * TICKS), k))

    stereo = os.path.join(folder, "rendered.wav")
    subprocess.run(["fluidsynth", "-ni", "-F", stereo, "-r", "44100", SOUNDFONT, mid_path], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    for rate in (44100, 22050):
        # Brought to 1 dB under full scale, as a player sets the input level (FluidSynth renders quietly).
        subprocess.run(["sox", stereo, "-b", "16", "-c", "1", "-r", str(rate),
                        os.path.join(folder, "input%d.wav" % rate), "norm", "-1"], check=True)


if __name__ == "__main__":
    main()
