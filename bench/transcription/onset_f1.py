#!/usr/bin/python3
"""Onset F1 of the analysis methods on music rendered by fluidsynth, at several bass shifts.

  onset_f1.py make OUTDIR                 writes OUTDIR/<piece>.mid (the reference) and OUTDIR/<piece>.wav
                                          (22050 Hz, mono, 16-bit) for every piece
  onset_f1.py score RZ_TRANSCRIBE OUTDIR [--methods 1,2,3,5] [--shifts 0,55,100]
                                          transcribes every piece with every method at every bass shift
                                          (the setting the method reads: apFFTBass for method 1, apSensBass
                                          for 2, apAdvSensBass for 3, apCorrBass for 5) and prints a table of
                                          mir_eval note F1: onsets within 50 ms, pitches within 50 cents,
                                          offsets ignored, and the F1 of the onsets alone (pitch ignored)
  onset_f1.py table RZ_TRANSCRIBE OUTDIR [--methods 1,2,3,5,6] [--package NODE_MODULES]
                                          every piece with every method at its default settings, a table of
                                          note F1 / onset F1 as above; method 6 (the note network) needs its
                                          model (scripts/deps.sh). With --package (default: the node_modules of
                                          tools/network-reference, when installed there with `npm ci`) also the
                                          basic-pitch package's own notes of every piece, run with Node
                                          (package_notes.js), scored the same way
  onset_f1.py same RZ_A RZ_B OUTDIR       transcribes every piece (and a noise file) with both programs, every
                                          method, and says whether the MIDI and GS files are byte-identical

The pieces are made with mido from a fixed seed (a piano melody over chords, a bass line under a melody, a
plucked-guitar arpeggio, a string quartet-like texture) and rendered with fluidsynth and the TimGM6mb
General MIDI SoundFont from Debian, so the same material and the same figures come out every time.
"""
import os
import random
import shutil
import subprocess
import sys
import tempfile

import numpy
import mir_eval

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "support"))
from music_material import RATE, read_notes, render, write_midi  # noqa: E402

PIECES = ("piano", "bass", "guitar", "strings")


def piece(name):
    """(program, [(start s, duration s, MIDI note, velocity)]) of one piece."""
    rng = random.Random(name)
    notes = []
    scale = [0, 2, 4, 5, 7, 9, 11]
    if name == "piano":
        program, t = 0, 0.5
        for bar in range(12):
            root = 48 + rng.choice([0, 5, 7, 9])
            for interval in (0, 4, 7):
                notes.append((t, 1.9, root + interval, 70))
            for beat in range(4):
                notes.append((t + beat * 0.5, 0.45, 72 + rng.choice(scale) + rng.choice([0, 12]), 95))
            t += 2.0
    elif name == "bass":
        program, t = 33, 0.5
        for bar in range(16):
            root = 28 + rng.choice([0, 3, 5, 7, 10])
            for beat in range(4):
                notes.append((t + beat * 0.4, 0.35, root + (12 if beat == 2 else 0), 100))
            notes.append((t, 1.5, 64 + rng.choice(scale), 80))
            t += 1.6
    elif name == "guitar":
        program, t = 24, 0.5
        for bar in range(16):
            root = 40 + rng.choice([0, 5, 7, 2])
            for i, interval in enumerate((0, 7, 12, 16, 19, 16, 12, 7)):
                notes.append((t + i * 0.2, 0.6, root + interval, 90))
            t += 1.6
    elif name == "strings":
        program, t = 48, 0.5
        for bar in range(10):
            for voice, base in enumerate((43, 55, 62, 69)):
                notes.append((t, 1.4, base + rng.choice(scale), 85))
            t += 1.5
    else:
        raise SystemExit("unknown piece: " + name)
    return program, notes


def make(outdir):
    os.makedirs(outdir, exist_ok=True)
    for name in PIECES:
        program, notes = piece(name)
        reference = os.path.join(outdir, name + ".mid")
        write_midi(notes, reference, program)
        render(reference, os.path.join(outdir, name + ".wav"))
    subprocess.run(["sox", "-R", "-n", "-r", str(RATE), "-c", "1", "-b", "16", os.path.join(outdir, "noise.wav"),
                    "synth", "20", "whitenoise", "gain", "-12"], check=True)


def scores(ref_intervals, ref_pitches, est_intervals, est_pitches):
    """(note F1, onset-only F1) with 50 ms onset tolerance."""
    if len(est_pitches) == 0:
        return 0.0, 0.0
    _, _, note, _ = mir_eval.transcription.precision_recall_f1_overlap(
        ref_intervals, ref_pitches, est_intervals, est_pitches,
        onset_tolerance=0.05, pitch_tolerance=50.0, offset_ratio=None)
    onsets, _, _ = mir_eval.onset.f_measure(numpy.unique(ref_intervals[:, 0]), numpy.unique(est_intervals[:, 0]),
                                            window=0.05)
    return note, onsets


def f1(reference, estimate):
    """The scores of a MIDI file against the reference MIDI file."""
    return scores(*read_notes(reference), *read_notes(estimate))


def row_text(cells):
    """The (note F1, onset F1) cells of the pieces, and their means."""
    notes = [c[0] for c in cells]
    onsets = [c[1] for c in cells]
    return (" ".join("%7.3f/%-7.3f" % c for c in cells) +
            "   %.3f/%.3f" % (sum(notes) / len(notes), sum(onsets) / len(onsets)))


SHIFT_SETTING = {1: "apFFTBass", 2: "apSensBass", 3: "apAdvSensBass", 5: "apCorrBass"}


def transcribe(program, wav, mid, method, extra=()):
    # The program's summary goes to standard error: shown only when the run fails, so the table stays a table.
    run = subprocess.run([program, wav, mid, "--method", str(method)] + list(extra),
                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    if run.returncode != 0:
        sys.stderr.write(run.stderr)
        raise subprocess.CalledProcessError(run.returncode, run.args)


def score(program, outdir, methods, shifts):
    print("method shift " + " ".join("%15s" % p for p in PIECES) + "   mean(note/onset)")
    for method in methods:
        for shift in shifts:
            cells = []
            for name in PIECES:
                est = os.path.join(outdir, "%s.m%d.s%d.mid" % (name, method, shift))
                transcribe(program, os.path.join(outdir, name + ".wav"), est, method,
                           ["--set", "%s=%d" % (SHIFT_SETTING[method], shift)])
                cells.append(f1(os.path.join(outdir, name + ".mid"), est))
            print("%6d %5d " % (method, shift) + row_text(cells))


def read_listed_notes(path):
    """Intervals and pitches (Hz) of a "start end midi" list."""
    intervals, pitches = [], []
    with open(path) as f:
        for line in f:
            start, end, midi = line.split()
            if float(end) > float(start):
                intervals.append((float(start), float(end)))
                pitches.append(440.0 * 2 ** ((int(midi) - 69) / 12.0))
    return numpy.array(intervals).reshape(-1, 2), numpy.array(pitches)


def f1_of_list(reference, listed):
    """The scores of a "start end midi" list against the reference MIDI file."""
    return scores(*read_notes(reference), *read_listed_notes(listed))


def print_row(label, cells):
    print("%-14s " % label + row_text(cells))


def table(program, outdir, methods, package):
    print("%-14s " % "method" + " ".join("%15s" % p for p in PIECES) + "   mean(note/onset)")
    for method in methods:
        cells = []
        try:
            for name in PIECES:
                est = os.path.join(outdir, "%s.table.m%d.mid" % (name, method))
                transcribe(program, os.path.join(outdir, name + ".wav"), est, method)
                cells.append(f1(os.path.join(outdir, name + ".mid"), est))
        except subprocess.CalledProcessError:
            print("%-14s (could not run: see the message above)" % ("%d" % method))
            continue
        print_row("%d" % method, cells)
    if package is None:
        return
    if not shutil.which("node") or not os.path.isdir(os.path.join(package, "@spotify", "basic-pitch")):
        print("%-14s (not installed: npm ci in tools/network-reference)" % "basic-pitch")
        return
    script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "package_notes.js")
    cells = []
    with tempfile.TemporaryDirectory() as work:
        for name in PIECES:
            listed = os.path.join(work, name + ".txt")
            subprocess.run(["node", script, package, os.path.join(outdir, name + ".wav"), listed], check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            cells.append(f1_of_list(os.path.join(outdir, name + ".mid"), listed))
    print_row("basic-pitch", cells)


def same(program_a, program_b, outdir):
    different = 0
    for name in PIECES + ("noise",):
        for method in (1, 2, 3, 4, 5):
            for search in (1, 2):
                outputs = []
                for program in (program_a, program_b):
                    base = os.path.join(outdir, "%s.same.m%d.s%d.%d" % (name, method, search, len(outputs)))
                    transcribe(program, os.path.join(outdir, name + ".wav"), base + ".mid", method,
                               ["--search", str(search), "--gs", base + ".gs"])
                    outputs.append([open(base + ext, "rb").read() for ext in (".mid", ".gs")])
                verdict = "same" if outputs[0] == outputs[1] else "DIFFERENT"
                different += verdict != "same"
                print("%-8s method %d search %d: %s" % (name, method, search, verdict))
    print("all identical" if different == 0 else "%d differ" % different)
    return different


def main(argv):
    def listed(flag, default):
        return [int(v) for v in (argv[argv.index(flag) + 1] if flag in argv else default).split(",")]

    if len(argv) == 3 and argv[1] == "make":
        make(argv[2])
    elif len(argv) >= 4 and argv[1] == "score":
        score(argv[2], argv[3], listed("--methods", "1,2,3,5"), listed("--shifts", "0,55,100"))
    elif len(argv) >= 4 and argv[1] == "table":
        here = os.path.dirname(os.path.abspath(__file__))
        default_package = os.path.join(here, "..", "..", "tools", "network-reference", "node_modules")
        package = argv[argv.index("--package") + 1] if "--package" in argv else default_package
        table(argv[2], argv[3], listed("--methods", "1,2,3,5,6"), package)
    elif len(argv) == 5 and argv[1] == "same":
        sys.exit(1 if same(argv[2], argv[3], argv[4]) else 0)
    else:
        raise SystemExit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
