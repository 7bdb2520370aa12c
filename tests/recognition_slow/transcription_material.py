#!/usr/bin/python3
"""Test material for transcription quality, and its scoring.

  transcription_material.py make KIND OUTDIR   writes OUTDIR/reference.mid and OUTDIR/audio.wav
                                               (22050 Hz, mono, 16-bit); KIND: tones, chords, plucked,
                                               piano
  transcription_material.py score REF.mid EST.mid [--detector-latency] [EST.mid [--detector-latency]]...
                                               prints "precision recall f1 reference estimated", a line
                                               for each EST.mid in order: mir_eval note onsets within
                                               50 ms and pitches within 50 cents, offsets ignored; with
                                               --detector-latency after it the resonator note detector's
                                               latency at each note's band (as the live recognizer takes
                                               it off) is taken off that estimate's times first

Tones, chords and plucked scales are made by sox from the reference notes; the piano is fluidsynth's
rendering of the reference MIDI file with the TimGM6mb General MIDI SoundFont. Every sox run is
repeatable (-R): its dither and the noise of the plucked strings come from a fixed seed, so the same
material, and the same figures, come out every time.
"""
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from music_material import RATE, hz, read_notes, render, write_midi  # noqa: E402


def material(kind):
    """(start s, duration s, MIDI note) triples."""
    notes = []
    if kind == "tones":
        t = 0.25
        for note in range(40, 97, 5):  # E2 .. C#7
            notes.append((t, 0.6, note))
            t += 0.9
    elif kind == "chords":
        t = 0.25
        for root in (48, 53, 55, 60, 57, 62, 64, 50):
            for interval in (0, 4, 7):
                notes.append((t, 0.8, root + interval))
            t += 1.1
    elif kind == "plucked":
        t = 0.25
        for octave in (0, 12):
            for step in (0, 2, 4, 5, 7, 9, 11, 12):
                notes.append((t, 0.45, 48 + octave + step))
                t += 0.5
    elif kind == "piano":
        t = 0.5
        melody = [72, 74, 76, 77, 79, 77, 76, 74, 72, 67, 69, 71, 72]
        for i, note in enumerate(melody):
            notes.append((t, 0.4, note))
            if i % 4 == 0:
                for chord in (48, 55, 64):
                    notes.append((t, 1.6, chord))
            t += 0.45
    else:
        raise SystemExit("unknown material: " + kind)
    return notes


def render_sox(notes, kind, outdir):
    parts = []
    length = max(start + duration for start, duration, _ in notes) + 0.5
    for i, (start, duration, note) in enumerate(notes):
        part = os.path.join(outdir, "part%03d.wav" % i)
        if kind == "plucked":
            synth = ["synth", "%.4f" % duration, "pluck", "%.4f" % hz(note)]
        else:
            synth = ["synth", "%.4f" % duration, "sine", "%.4f" % hz(note), "fade", "0.01",
                     "%.4f" % duration, "0.05"]
        subprocess.run(["sox", "-R", "-n", "-r", str(RATE), "-c", "1", "-b", "16", part] + synth +
                       ["gain", "-16", "pad", "%.4f" % start, "%.4f" % (length - start - duration)],
                       check=True)
        parts.append(part)
    out = os.path.join(outdir, "audio.wav")
    if len(parts) == 1:
        os.rename(parts[0], out)
    else:
        subprocess.run(["sox", "-R", "-m"] + parts + [out, "gain", "-n", "-3"], check=True)
    for part in parts:
        if os.path.exists(part):
            os.remove(part)


def detector_latency(pitch):
    """The resonator note detector's delay in seconds at the band of a pitch in Hz: 3 frames of 220
    samples and 10 ms of smoothing at the highest band, 1.11565 / 84 / 0.02 ms more per band below it."""
    import numpy
    band = round(69 + 12 * numpy.log2(pitch / 440.0)) - 24
    return (3 * 220 * 1000 / RATE + 10 + (1.11565 / 84) / 0.02 * (83 - band)) / 1000.0


def score(reference, estimate, latency=False):
    # Imported here: making the material needs neither, and mir_eval alone takes half a second to load.
    import mir_eval
    import numpy
    ref_intervals, ref_pitches = read_notes(reference)
    est_intervals, est_pitches = read_notes(estimate)
    if latency and len(est_pitches):
        est_intervals = est_intervals - numpy.array([detector_latency(p) for p in est_pitches])[:, None]
    if len(est_pitches) == 0:
        return 0.0, 0.0, 0.0, len(ref_pitches), 0
    p, r, f, _ = mir_eval.transcription.precision_recall_f1_overlap(
        ref_intervals, ref_pitches, est_intervals, est_pitches,
        onset_tolerance=0.05, pitch_tolerance=50.0, offset_ratio=None)
    return p, r, f, len(ref_pitches), len(est_pitches)


def main(argv):
    if len(argv) == 4 and argv[1] == "make":
        kind, outdir = argv[2], argv[3]
        os.makedirs(outdir, exist_ok=True)
        notes = material(kind)
        reference = os.path.join(outdir, "reference.mid")
        write_midi([(start, duration, note, 96) for start, duration, note in notes], reference)
        if kind == "piano":
            render(reference, os.path.join(outdir, "audio.wav"))
        else:
            render_sox(notes, kind, outdir)
    elif len(argv) >= 4 and argv[1] == "score" and argv[3] != "--detector-latency":
        # Every road of a material is scored in one run: the libraries load once.
        estimates = []
        for arg in argv[3:]:
            if arg != "--detector-latency":
                estimates.append([arg, False])
            elif not estimates[-1][1]:
                estimates[-1][1] = True
            else:
                raise SystemExit(__doc__)
        for estimate, latency in estimates:
            print("%.4f %.4f %.4f %d %d" % score(argv[2], estimate, latency))
    else:
        raise SystemExit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
