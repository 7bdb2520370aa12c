#!/usr/bin/python3
"""The beat tracker on the audio alone (rz-beats without notes) on sounds sox makes that go on without
onsets: a steady sine, a held chord of three sines (their beating makes a flux that repeats), pink, white
and brown noise. Each has no steady beat: no beat lines and a tempo of 0. A click track made by sox beside
them keeps its beat at its tempo.
  beat_without_onsets.py RZ_BEATS
"""
import os
import subprocess
import sys
import tempfile

SOX = ["sox", "-R", "-n", "-r", "22050", "-c", "1", "-b", "16"]
# (name, what sox's synth makes after the output file)
STEADY = [
    ("sine", ["synth", "10", "sine", "440", "gain", "-6"]),
    ("long sine", ["synth", "60", "sine", "330", "gain", "-3"]),
    ("held chord", ["synth", "10", "sine", "261.63", "sine", "329.63", "sine", "392", "remix", "-", "gain", "-6"]),
    ("pink noise", ["synth", "10", "pinknoise", "gain", "-6"]),
    ("white noise", ["synth", "10", "whitenoise", "gain", "-12"]),
    ("brown noise", ["synth", "10", "brownnoise", "gain", "-6"]),
]
CLICKS_BPM = 120.0


def track(rz_beats, wav):
    result = subprocess.run([rz_beats, wav], capture_output=True, text=True)
    if result.returncode not in (0, 1):
        raise RuntimeError(f"rz-beats {wav}: exit {result.returncode}: {result.stderr}")
    beats = [float(line.split()[0]) for line in result.stdout.splitlines() if line.strip()]
    return beats, float(result.stderr.split()[1])


def main(rz_beats):
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        for name, synth in STEADY:
            wav = os.path.join(tmp, name.replace(" ", "-") + ".wav")
            subprocess.run(SOX + [wav] + synth, check=True)
            beats, tempo = track(rz_beats, wav)
            print(f"{name:12} beats {len(beats):3} tempo {tempo:.2f}")
            if beats or tempo != 0:
                failures.append(f"{name}: {len(beats)} beats at {tempo:.2f} a minute, not 'no steady beat'")
        # A click every half second: 2 ms of 1 kHz dying away, then silence to the next.
        wav = os.path.join(tmp, "clicks.wav")
        step = 60.0 / CLICKS_BPM
        subprocess.run(SOX + [wav, "synth", "0.02", "sine", "1000", "fade", "q", "0", "0.02", "0.018",
                              "pad", "0", str(step - 0.02), "repeat", "19"], check=True)
        beats, tempo = track(rz_beats, wav)
        print(f"{'clicks':12} beats {len(beats):3} tempo {tempo:.2f}")
        if len(beats) < 16 or abs(tempo - CLICKS_BPM) > 0.02 * CLICKS_BPM:
            failures.append(f"clicks: {len(beats)} beats at {tempo:.2f} a minute, not 20 at {CLICKS_BPM}")
    for failure in failures:
        print("FAIL", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
