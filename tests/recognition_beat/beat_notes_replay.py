#!/usr/bin/python3
"""The notes a recognition's beat tracker read, tracked again: a waltz with a pickup bar rendered by
fluidsynth is transcribed by the network (rz-transcribe --method 6 --beats --beat-notes --list); the notes
file holds every written note (its key, and its start or, for a note moved back to where its slow attack came
in, where the network heard it begin) as the tracker read it, and rz-beats --beat-notes on
the same audio finds the recognition's beats (each after the first within 1 ms of one of --beats) and its
meter. A file that is not such notes is refused with its name, and --beat-notes may not name another
output.

  beat_notes_replay.py RZ_TRANSCRIBE RZ_BEATS
"""
import os
import re
import subprocess
import sys
import tempfile

import mido

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from midi_events import conductor_events  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "bench", "beat"))
import beat_corpus  # noqa: E402

SECONDS = 20.0
SOUNDFONT = "/usr/share/sounds/sf2/TimGM6mb.sf2"


def check_replay(rz_transcribe, rz_beats, tmp, failures):
    mid, wav = os.path.join(tmp, "waltz.source.mid"), os.path.join(tmp, "waltz.wav")
    beat_corpus.made_piece("waltz", mid, True)
    beat_corpus.render(mid, wav, SOUNDFONT, SECONDS)
    out, beats_file, notes_file = (os.path.join(tmp, "waltz" + ext) for ext in (".mid", ".beats", ".notes"))
    listing = subprocess.run([rz_transcribe, wav, out, "--method", "6", "--set", "apNetBeats=1", "--beats", beats_file,
                              "--beat-notes", notes_file, "--list"], check=True, capture_output=True, text=True).stdout
    listed = sorted((float(line.split()[0]), int(line.split()[2])) for line in listing.splitlines() if line.strip())
    rows = [line.split() for line in open(notes_file).read().splitlines()]
    if any(len(r) != 4 for r in rows):
        failures.append("a line of the notes is not start, end, key, strength")
        return
    held = sorted((float(r[0]), int(r[2])) for r in rows)
    # Key by key in time order: the tracker reads each note where it is written, or a note moved back to
    # where its slow attack came in where the network heard it begin, at most three frames and a row later.
    def by_key(notes):
        keys = {}
        for start, key in notes:
            keys.setdefault(key, []).append(start)
        return keys
    read, written_notes = by_key(held), by_key(listed)
    later = [r - w for key in written_notes for r, w in zip(read.get(key, []), written_notes[key])]
    if len(held) != len(listed) or sorted(read) != sorted(written_notes) or \
            any(len(read[k]) != len(written_notes[k]) for k in read) or any(not -0.0005 <= d <= 0.046 for d in later):
        failures.append(f"{len(held)} notes read by the tracker, {len(listed)} written, or not the same keys and starts")
    if any(float(r[1]) < float(r[0]) or not 0 <= float(r[3]) <= 1 for r in rows):
        failures.append("a note ends before it starts, or its strength is outside 0..1")
    found = [float(line.split()[0]) for line in open(beats_file).read().splitlines()]
    again = subprocess.run([rz_beats, wav, "--beat-notes", notes_file], check=True, capture_output=True, text=True)
    replayed = [float(line.split()[0]) for line in again.stdout.splitlines() if line.strip()]
    if len(found) < 8 or len(replayed) < len(found) - 2:
        failures.append(f"{len(found)} beats found by the recognition, {len(replayed)} tracked again")
        return
    # The map a recognition gives its notes starts at time 0: its first beat may lie a few ms before the
    # tracker's.
    worst = max(min(abs(b - f) for f in found) for b in replayed[1:])
    if worst > 0.001:
        failures.append(f"a beat tracked again lies {worst * 1000:.3f} ms from the recognition's")
    meter = re.search(r"meter (\d+)/(\d+)", again.stderr)
    _, meters = conductor_events(mido.MidiFile(out))
    written = sorted(meters)[-1][1:] if meters else None
    if not meter or (int(meter.group(1)), int(meter.group(2))) != written:
        failures.append(f"meter tracked again {meter.group(0) if meter else None}, the file's {written}")
    moved = sum(1 for d in later if d > 0.0005)
    print(f"waltz: {len(held)} notes ({moved} read where heard), {len(replayed)} beats tracked again within {worst * 1000:.3f} ms, {again.stderr.strip()}")


def check_refusals(rz_transcribe, rz_beats, tmp, failures):
    wav, bad = os.path.join(tmp, "waltz.wav"), os.path.join(tmp, "bad.notes")
    with open(bad, "w") as f:
        f.write("0.5 0.9 60 0.8\nthis is no note\n")
    said = subprocess.run([rz_beats, wav, "--beat-notes", bad], capture_output=True, text=True)
    if said.returncode != 1 or bad not in said.stderr or said.stdout:
        failures.append(f"a file of no notes: exit {said.returncode}, {said.stderr!r}")
    same = os.path.join(tmp, "same.txt")
    said = subprocess.run([rz_transcribe, wav, os.path.join(tmp, "x.mid"), "--method", "6", "--beats", same,
                           "--beat-notes", same], capture_output=True, text=True)
    if said.returncode != 1 or os.path.exists(same):
        failures.append(f"--beat-notes naming the beats' file: exit {said.returncode}, {said.stderr!r}")
    print("refusals: done")


def main(rz_transcribe, rz_beats):
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        check_replay(rz_transcribe, rz_beats, tmp, failures)
        check_refusals(rz_transcribe, rz_beats, tmp, failures)
    for failure in failures:
        print("FAILED:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    sys.exit(main(sys.argv[1], sys.argv[2]))
