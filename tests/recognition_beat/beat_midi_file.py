#!/usr/bin/python3
"""A transcription with the beat tracker on, read back by others: a waltz with a pickup bar and a piece in
4/4 that changes tempo, rendered by fluidsynth, transcribed by rz-transcribe (improved sensors, --set
apBeats=1, --beats, --list). mido finds every beat of --beats on a whole beat of the file (480 ticks a
quarter note) within 1 ms of its time, and every note within one tick of its time. A held chord without
a pulse says "no steady beat" on the standard error stream and in a marker at the MIDI file's start, with
one tempo and one meter (the settings'), and an empty --beats file.

  beat_midi_file.py RZ_TRANSCRIBE
"""
import os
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


def file_clock(path):
    """The seconds of a tick of a MIDI file (its tempo map), and its division."""
    midi = mido.MidiFile(path)
    tempos, _ = conductor_events(midi)
    tempos.sort(key=lambda t: t[0])

    def seconds(at):
        total, last_tick, last_tempo = 0.0, 0, 500000
        for tick, tempo in tempos:
            if tick > at:
                break
            total += (tick - last_tick) * last_tempo / 1e6 / midi.ticks_per_beat
            last_tick, last_tempo = tick, tempo
        return total + (at - last_tick) * last_tempo / 1e6 / midi.ticks_per_beat

    return seconds, midi.ticks_per_beat


def note_ticks(path):
    """The start tick and MIDI note of every note of a file."""
    notes = []
    for track in mido.MidiFile(path).tracks:
        tick = 0
        for message in track:
            tick += message.time
            if message.type == "note_on" and message.velocity > 0:
                notes.append((tick, message.note))
    return sorted(notes)


def check(rz_transcribe, name, tmp, failures):
    mid = os.path.join(tmp, name + ".source.mid")
    wav = os.path.join(tmp, name + ".wav")
    beat_corpus.made_piece(name, mid, True)
    beat_corpus.render(mid, wav, SOUNDFONT, SECONDS)
    out = os.path.join(tmp, name + ".mid")
    beats_file = os.path.join(tmp, name + ".beats")
    listing = subprocess.run([rz_transcribe, wav, out, "--method", "3", "--set", "apBeats=1", "--beats", beats_file,
                              "--list"], check=True, capture_output=True, text=True).stdout
    beats = [line.split() for line in open(beats_file).read().splitlines()]
    if len(beats) < 8:
        failures.append(f"{name}: {len(beats)} beats")
        return
    seconds, division = file_clock(out)
    if division != 480:
        failures.append(f"{name}: division {division}")
    # The grid's beats, from time 0: beat k on tick k x 480 (quarter-note beats in both pieces).
    worst = max(abs(seconds(k * division) - float(b[0])) for k, b in enumerate(beats))
    if worst > 0.001:
        failures.append(f"{name}: a beat lies {worst * 1000:.3f} ms from its tick")
    # Every note within one tick of its time (a tick at the file's tempo there).
    listed = sorted((float(line.split()[0]), int(line.split()[2])) for line in listing.splitlines() if line.strip())
    written = note_ticks(out)
    if len(listed) != len(written):
        failures.append(f"{name}: {len(listed)} notes listed, {len(written)} written")
    by_key = {}
    for tick, note in written:
        by_key.setdefault(note, []).append(tick)
    for start, key in listed:
        ticks = by_key.get(key, [])
        if not any(abs(seconds(t) - start) <= seconds(t + 1) - seconds(t) + 1e-9 for t in ticks):
            failures.append(f"{name}: no note {key} within a tick of {start:.4f} s")
            break
    print(f"{name}: {len(beats)} beats within {worst * 1000:.3f} ms, {len(written)} notes within a tick")


def check_no_beat(rz_transcribe, tmp, failures):
    wav, out, beats = (os.path.join(tmp, "held" + ext) for ext in (".wav", ".mid", ".beats"))
    subprocess.run(["sox", "-n", "-r", "22050", "-c", "1", "-b", "16", wav, "synth", "12", "sine", "220", "sine", "277",
                    "sine", "330", "remix", "-", "gain", "-n", "-6"], check=True)
    said = subprocess.run([rz_transcribe, wav, out, "--method", "3", "--set", "apBeats=1", "--beats", beats], check=True,
                          capture_output=True, text=True, env=dict(os.environ, LC_ALL="C.UTF-8")).stderr
    if "в записи нет устойчивой доли" not in said:
        failures.append(f"held chord: nothing said of the beat: {said!r}")
    markers = [(m.time, m.text.encode("latin-1").decode("utf-8")) for m in mido.MidiFile(out).tracks[0] if m.type == "marker"]
    if markers != [(0, "Устойчивая доля не найдена")]:
        failures.append(f"held chord: markers {markers}")
    tempos, meters = conductor_events(mido.MidiFile(out))
    if len(tempos) != 1 or len(meters) != 1:
        failures.append(f"held chord: {len(tempos)} tempos and {len(meters)} meters")
    # The beats file agrees with what was said: no beat, no line.
    beat_lines = open(beats).read().splitlines()
    if beat_lines:
        failures.append(f"held chord: {len(beat_lines)} beats written after no beat was found")
    print(f"held chord: {markers}")


def main(rz_transcribe):
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        for name in ("waltz", "change"):
            check(rz_transcribe, name, tmp, failures)
        check_no_beat(rz_transcribe, tmp, failures)
    for failure in failures:
        print("FAILED:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    sys.exit(main(sys.argv[1]))
