#!/usr/bin/python3
"""The beat tracker (rz-beats) on music rendered by fluidsynth from MIDI files made here, whose tempo maps are
the truth: a waltz with a pickup, a 6/8 jig, an accelerating piece and a change of tempo, with drums and
without, and click tracks. mir_eval's beat F-measure and AMLt against each map, and the tempo within 2 % on
the steady pieces.

  beat_music.py RZ_BEATS
"""
import os
import subprocess
import sys
import tempfile

import mir_eval
import numpy

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "bench", "beat"))
import beat_corpus  # noqa: E402

# (piece, drums, least F-measure, least AMLt, tempo in quarter notes a minute when steady)
CASES = [
    ("waltz", True, 0.9, 0.9, 132.0),
    ("waltz", False, 0.8, 0.8, 132.0),
    ("jig", True, 0.85, 0.85, 150.0 * 1.5),
    ("accelerando", True, 0.85, 0.85, None),
    ("change", False, 0.8, 0.8, None),
]
SECONDS = 24.0
SOUNDFONT = "/usr/share/sounds/sf2/TimGM6mb.sf2"


def run(rz_beats, wav):
    result = subprocess.run([rz_beats, wav], check=True, capture_output=True, text=True)
    tempo = float(result.stderr.split()[1])
    return beat_corpus.parse_ours(result.stdout), tempo


def main(rz_beats):
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        for name, drums, least_f, least_amlt, tempo in CASES:
            label = name + ("" if drums else " without drums")
            mid = os.path.join(tmp, f"{name}{drums}.mid")
            wav = os.path.join(tmp, f"{name}{drums}.wav")
            beat_corpus.made_piece(name, mid, drums)
            beat_corpus.render(mid, wav, SOUNDFONT, SECONDS)
            truth = numpy.array(beat_corpus.true_beats(mid, SECONDS))
            found, found_tempo = run(rz_beats, wav)
            f, amlt = beat_corpus.score(truth, found)
            print(f"{label:28} F {f:.3f} AMLt {amlt:.3f} tempo {found_tempo:.2f}")
            if f < least_f or amlt < least_amlt:
                failures.append(f"{label}: F {f:.3f} (least {least_f}), AMLt {amlt:.3f} (least {least_amlt})")
            if tempo and abs(found_tempo - tempo) > 0.02 * tempo:
                failures.append(f"{label}: tempo {found_tempo:.2f}, not within 2 % of {tempo}")
        for name in ("clicks-steady", "clicks-accelerando", "clicks-waltz"):
            wav = os.path.join(tmp, name + ".wav")
            beats_file = os.path.join(tmp, name + ".beats")
            beat_corpus.click_track(name, wav, beats_file)
            found, _ = run(rz_beats, wav)
            f, amlt = beat_corpus.score(numpy.loadtxt(beats_file), found)
            print(f"{name:28} F {f:.3f} AMLt {amlt:.3f}")
            if f < 0.97 or amlt < 0.97:
                failures.append(f"{name}: F {f:.3f}, AMLt {amlt:.3f} (least 0.97)")
    for failure in failures:
        print("FAILED:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    sys.exit(main(sys.argv[1]))
