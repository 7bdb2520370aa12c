#!/usr/bin/python3
"""Peak resident memory of the default recognition, beside aubionotes on the same files.

Writes music of 1 and 5 minutes (repeatable: fixed seeds) as MIDI files with mido: piano (a melody over
chords) and an ensemble (dense chords of piano and strings, a bass line, a lead, drums: many simultaneous
notes, as General MIDI songs have), renders them with FluidSynth and the TimGM6mb SoundFont, and runs
`rz-transcribe IN OUT.mid --gs OUT.gs` (the default method, the GS saved too) and `aubionotes -i IN` on
each WAV file, every run under GNU time, which reports its peak resident size. Prints each peak in MiB
and, per program and music, the growth per minute of audio between the two lengths, in which the
process's own baseline cancels out; and how fast the saved ".gs" file grows.

usage: transcribe_memory.py [--folder DIR] [--runs N] RZ_TRANSCRIBE [RZ_TRANSCRIBE ...]
Several builds of rz-transcribe (before and after a change) are measured in one run, each under its path.
Each figure is the smallest of N runs (default 3); the folder (default a fresh one in /tmp) keeps the files
and is reused: music already rendered there is not rendered again.
"""
import os
import random
import subprocess
import sys
import tempfile

import mido

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
from tests.support.music_material import render, write_midi  # noqa: E402

MINUTES = (1, 5)


def music(seconds, seed):
    """A melody of eighths and quarters over a chord every two seconds, velocities 50..110."""
    rng = random.Random(seed)
    notes = []
    t = 0.25
    while t < seconds - 1.0:
        root = rng.randint(45, 57)
        chord = [root, root + (3 if rng.random() < 0.4 else 4), root + 7]
        for key in chord:
            notes.append((t, 1.9, key, rng.randint(50, 80)))
        beat = t
        while beat < t + 2.0 - 0.2:
            length = rng.choice((0.25, 0.25, 0.5))
            notes.append((beat, length * 0.95, rng.randint(64, 84), rng.randint(70, 110)))
            beat += length
        t += 2.0
    return notes


def ensemble(seconds, seed):
    """Channels of (program, [(start s, duration s, MIDI note, velocity)]), channel 9 the drums, at 120 bpm:
    a chord of three or four notes on piano every bar, struck again by strings every other bar, a bass in quarters, a
    lead in eighths and quarters, kick and snare on the beats and hi-hat between them."""
    rng = random.Random(seed)
    piano, strings, bass, lead, drums = [], [], [], [], []
    t = 0.25
    bar = 0
    while t < seconds - 1.0:
        root = rng.randint(45, 57)
        chord = [root, root + (3 if rng.random() < 0.4 else 4), root + 7, root + 10][:rng.randint(3, 4)]
        for key in chord:
            piano.append((t, 0.9, key, rng.randint(55, 85)))
            if bar % 2 == 0:
                strings.append((t + 1.0, 1.9, key + 12, rng.randint(45, 70)))
        for i in range(4):
            bass.append((t + i * 0.5, 0.45, root - 12 + (7 if i % 2 else 0), rng.randint(80, 105)))
        beat = t
        while beat < t + 2.0 - 0.2:
            length = rng.choice((0.25, 0.25, 0.5))
            lead.append((beat, length * 0.9, rng.randint(67, 88), rng.randint(70, 110)))
            beat += length
        for i in range(4):
            drums.append((t + i * 0.5, 0.1, 36 if i % 2 == 0 else 38, 100))  # kick, snare
            drums.append((t + i * 0.5 + 0.25, 0.1, 42, rng.randint(50, 75)))  # hi-hat between the beats
        t += 2.0
        bar += 1
    return [(0, piano), (48, strings), (33, bass), (80, lead), (0, drums)]


def write_ensemble(channels, path):
    """A format 1 MIDI file, a track per channel (the fifth on channel 9, the drums), 960 ticks a second."""
    midi = mido.MidiFile(ticks_per_beat=480)
    for channel, (program, notes) in enumerate(channels):
        channel = 9 if channel == 4 else channel
        events = []
        for start, duration, note, velocity in notes:
            events.append((round(start * 960), 1, note, velocity))
            events.append((round((start + duration) * 960), 0, note, 0))
        events.sort(key=lambda e: (e[0], e[1], e[2]))
        track = mido.MidiTrack()
        midi.tracks.append(track)
        track.append(mido.MetaMessage("set_tempo", tempo=500000, time=0))
        track.append(mido.Message("program_change", channel=channel, program=program, time=0))
        now = 0
        for tick, on, note, velocity in events:
            kind = "note_on" if on else "note_off"
            track.append(mido.Message(kind, channel=channel, note=note, velocity=velocity, time=tick - now))
            now = tick
    midi.save(path)


MUSIC = {
    "piano": lambda seconds, path: write_midi(music(seconds, 35), path),
    "ensemble": lambda seconds, path: write_ensemble(ensemble(seconds, 36), path),
}


def peak_mib(command, folder):
    """The peak resident size of a program in MiB, as GNU time reports it (in KiB). The program is time's
    child, not this one's: the kernel's figure for a child forked from this interpreter would start from
    the interpreter's own size, which it keeps across the exec."""
    report = os.path.join(folder, "peak.txt")
    run = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", report] + command,
                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    if run.returncode != 0:
        raise SystemExit(f"{command[0]} failed ({run.returncode}): {run.stderr.decode(errors='replace')}")
    with open(report) as f:
        return int(f.read().split()[-1]) / 1024.0


def main():
    args = sys.argv[1:]
    options = {"--runs": "3", "--folder": None}
    for name in options:
        if name in args:
            i = args.index(name)
            options[name] = args[i + 1]
            del args[i:i + 2]
    if not args:
        raise SystemExit(__doc__)
    runs = int(options["--runs"])
    folder = options["--folder"] or tempfile.mkdtemp(prefix="rz-bench-memory-")
    os.makedirs(folder, exist_ok=True)
    wavs = {}
    for kind, write in MUSIC.items():
        for minutes in MINUTES:
            wav = os.path.join(folder, f"{kind}{minutes}.wav")
            if not os.path.exists(wav):
                mid = os.path.join(folder, f"{kind}{minutes}.mid")
                write(minutes * 60.0, mid)
                render(mid, wav)
            wavs[kind, minutes] = wav
    programs = {}
    for path in args:
        transcribe = os.path.abspath(path)
        programs[path] = lambda wav, t=transcribe: [t, wav, wav + ".out.mid", "--gs", wav + ".out.gs"]
    programs["aubionotes"] = lambda wav: ["aubionotes", "-i", wav]
    peaks = {}
    for name, command in programs.items():
        for key, wav in wavs.items():
            peaks[(name,) + key] = min(peak_mib(command(wav), folder) for _ in range(runs))
    low, high = MINUTES
    width = max(len(name) for name in programs) + 2
    print(f"{'program':<{width}}{'music':<10}" + "".join(f"{f'{m} min MiB':>12}" for m in MINUTES) +
          f"{'MiB/min':>10}")
    for name in programs:
        for kind in MUSIC:
            growth = (peaks[name, kind, high] - peaks[name, kind, low]) / (high - low)
            print(f"{name:<{width}}{kind:<10}" + "".join(f"{peaks[name, kind, m]:12.1f}" for m in MINUTES) +
                  f"{growth:10.2f}")
    for kind in MUSIC:
        gs = os.path.getsize(wavs[kind, high] + ".out.gs") - os.path.getsize(wavs[kind, low] + ".out.gs")
        print(f"the .gs file of the {kind} grows {gs / (high - low) / 1048576:.2f} MiB a minute")


if __name__ == "__main__":
    main()
