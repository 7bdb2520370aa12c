#!/usr/bin/python3
"""Peak resident memory of the default recognition, beside aubionotes on the same files.

Writes piano music of 1 and 5 minutes (a melody over chords, repeatable: a fixed seed) as MIDI files with
mido, renders them with FluidSynth and the TimGM6mb SoundFont, and runs `rz-transcribe IN OUT.mid --gs
OUT.gs` (the default method, the GS saved too) and `aubionotes -i IN` on each WAV file, every run under
GNU time, which reports its peak resident size. Prints each peak in MiB and, per program, the growth per
minute of audio between the two lengths, in which the process's own baseline cancels out; and how fast
the saved ".gs" file grows.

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
    for minutes in MINUTES:
        wav = os.path.join(folder, f"music{minutes}.wav")
        if not os.path.exists(wav):
            mid = os.path.join(folder, f"music{minutes}.mid")
            write_midi(music(minutes * 60.0, 35), mid)
            render(mid, wav)
        wavs[minutes] = wav
    programs = {}
    for path in args:
        transcribe = os.path.abspath(path)
        programs[path] = lambda wav, t=transcribe: [t, wav, wav + ".out.mid", "--gs", wav + ".out.gs"]
    programs["aubionotes"] = lambda wav: ["aubionotes", "-i", wav]
    peaks = {}
    for name, command in programs.items():
        for minutes, wav in wavs.items():
            peaks[name, minutes] = min(peak_mib(command(wav), folder) for _ in range(runs))
    low, high = MINUTES
    width = max(len(name) for name in programs) + 2
    print(f"{'program':<{width}}" + "".join(f"{f'{m} min MiB':>12}" for m in MINUTES) + f"{'MiB/min':>10}")
    for name in programs:
        growth = (peaks[name, high] - peaks[name, low]) / (high - low)
        print(f"{name:<{width}}" + "".join(f"{peaks[name, m]:12.1f}" for m in MINUTES) + f"{growth:10.2f}")
    gs = os.path.getsize(wavs[high] + ".out.gs") - os.path.getsize(wavs[low] + ".out.gs")
    print(f"the .gs file grows {gs / (high - low) / 1048576:.2f} MiB a minute")


if __name__ == "__main__":
    main()
