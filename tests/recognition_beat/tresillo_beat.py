#!/usr/bin/python3
"""A 4/4 groove over a tresillo, transcribed by the network with its beats (rz-transcribe --method 6 --beats):
a bass of three, three and two eighths under a son clave, a piano on the off eighths, hi-hat and kick, made by
the beat benchmark's groove maker with seeds of this test's own and rendered by fluidsynth with FluidR3_GM.
Over a beat or two such a groove repeats best at the bass's and the clave's dotted quarter, over its bar at the
quarter: the beats are the quarters (within 3 % of the tempo, four a bar, mir_eval's F-measure against the
quarters 0.8 or more), not dotted quarters in 6/8 or bars of five of them.

  tresillo_beat.py RZ_TRANSCRIBE
"""
import os
import random
import statistics
import subprocess
import sys
import tempfile

import mir_eval
import numpy

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "bench", "beat"))
import meter_bench  # noqa: E402

SOUNDFONT = "/usr/share/sounds/sf2/FluidR3_GM.sf2"
SECONDS = 30.0
CASES = [("a", 120.0), ("b", 120.0), ("d", 112.0)]  # (the groove maker's seed, quarter notes a minute)


def check(rz_transcribe, tmp, seed, bpm, failures):
    mid, wav = os.path.join(tmp, f"{seed}.source.mid"), os.path.join(tmp, f"{seed}.wav")
    bars = int(SECONDS / (4 * 60.0 / bpm)) + 2
    meter_bench.groove_piece(mid, random.Random(seed), (4, 4), bpm, "tresillo", bars)
    meter_bench.render(mid, wav, ("fluidsynth", SOUNDFONT), SECONDS)
    beats_file = os.path.join(tmp, f"{seed}.beats")
    subprocess.run([rz_transcribe, wav, os.path.join(tmp, f"{seed}.mid"), "--method", "6", "--set", "apNetBeats=1",
                    "--beats", beats_file], check=True, capture_output=True)
    rows = [line.split() for line in open(beats_file).read().splitlines() if line.strip()]
    if len(rows) < 8:
        failures.append(f"seed {seed} at {bpm:.0f}: {len(rows)} beats")
        return
    found = numpy.array([float(r[0]) for r in rows])
    per_bar = max(int(r[2]) for r in rows)
    tempo = 60.0 / statistics.median(numpy.diff(found))
    # The groove's quarters from its first bar line (the maker's notes start at 0, the loosest 12 ticks early).
    truth = numpy.arange(0.0, SECONDS - 0.1, 60.0 / bpm)
    f = mir_eval.beat.f_measure(mir_eval.beat.trim_beats(truth), mir_eval.beat.trim_beats(found))
    print(f"seed {seed} at {bpm:.0f}: {tempo:.1f} beats a minute, {per_bar} a bar, F {f:.3f}")
    if abs(tempo - bpm) > 0.03 * bpm or per_bar != 4 or f < 0.8:
        failures.append(f"seed {seed} at {bpm:.0f}: {tempo:.1f} beats a minute, {per_bar} a bar, F {f:.3f}")


def main(rz_transcribe):
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        for seed, bpm in CASES:
            check(rz_transcribe, tmp, seed, bpm, failures)
    for failure in failures:
        print("FAILED:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    sys.exit(main(sys.argv[1]))
