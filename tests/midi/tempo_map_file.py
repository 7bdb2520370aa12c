#!/usr/bin/python3
"""A MIDI file whose tempo and meter change (a pickup bar of 1/4, then 3/4, 6/8 and 4/4; five tempos, one of
them inside a bar), made with mido, and the check that a copy of it keeps them: the same division, the same
tempo events and time signatures at the same ticks, every note at its ticks and, as mido counts seconds
through the tempo map, within one tick of its seconds.

  tempo_map_file.py make OUT.mid
  tempo_map_file.py compare IN.mid OUT.mid
  tempo_map_file.py rz-midi PATH-OF-RZ-MIDI     (makes a file, copies it with rz-midi, compares)
"""
import os
import subprocess
import sys
import tempfile

import mido

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from midi_events import conductor_events  # noqa: E402

DIVISION = 96


def make(path):
    f = mido.MidiFile(type=1, ticks_per_beat=DIVISION)
    conductor = mido.MidiTrack()
    # (tick, message): a pickup of one beat, 3/4 from tick 96, 6/8 from bar 5, 4/4 later; tempos that change
    # on bar lines and once within a bar.
    meta = [
        (0, mido.MetaMessage('time_signature', numerator=1, denominator=4)),
        (0, mido.MetaMessage('set_tempo', tempo=600000)),
        (96, mido.MetaMessage('time_signature', numerator=3, denominator=4)),
        (96 + 2 * 288, mido.MetaMessage('set_tempo', tempo=450000)),
        (96 + 4 * 288 - 48, mido.MetaMessage('set_tempo', tempo=520833)),
        (96 + 4 * 288, mido.MetaMessage('time_signature', numerator=6, denominator=8)),
        (96 + 4 * 288 + 3 * 288, mido.MetaMessage('set_tempo', tempo=700000)),
        (96 + 7 * 288, mido.MetaMessage('time_signature', numerator=4, denominator=4)),
        (96 + 7 * 288 + 384, mido.MetaMessage('set_tempo', tempo=400000)),
    ]
    conductor.extend(absolute_to_delta(meta))
    f.tracks.append(conductor)
    notes = mido.MidiTrack()
    events = []
    tick = 0
    for i in range(60):
        length = [23, 48, 96, 7, 150, 61][i % 6]
        key = 48 + (i * 5) % 30
        events.append((tick, mido.Message('note_on', note=key, velocity=80)))
        events.append((tick + length, mido.Message('note_off', note=key, velocity=0)))
        tick += [48, 37, 96, 13, 72][i % 5]
    notes.extend(absolute_to_delta(sorted(events, key=lambda e: (e[0], e[1].type == 'note_on'))))
    f.tracks.append(notes)
    f.save(path)


def absolute_to_delta(events):
    out, last = [], 0
    for tick, message in events:
        out.append(message.copy(time=tick - last))
        last = tick
    return out


def read(path):
    """Division, tempo events, meters, and notes as (key, start tick, end tick, start s, end s)."""
    f = mido.MidiFile(path)
    tempos, meters = conductor_events(f)
    merged = mido.merge_tracks(f.tracks)
    tick, seconds, tempo = 0, 0.0, 500000
    sounding, notes = {}, []
    for m in merged:
        tick += m.time
        seconds += mido.tick2second(m.time, f.ticks_per_beat, tempo)
        if m.type == 'set_tempo':
            tempo = m.tempo
        elif m.type == 'note_on' and m.velocity > 0:
            sounding[m.note] = (tick, seconds)
        elif m.type in ('note_on', 'note_off') and m.note in sounding:
            start, start_seconds = sounding.pop(m.note)
            notes.append((m.note, start, tick, start_seconds, seconds))
    return f.ticks_per_beat, sorted(set(tempos)), sorted(set(meters)), sorted(notes)


def compare(source, copy):
    division, tempos, meters, notes = read(source)
    out_division, out_tempos, out_meters, out_notes = read(copy)
    faults = []
    if out_division != division:
        faults.append('division %d, not %d' % (out_division, division))
    if out_tempos != tempos:
        faults.append('tempos %s, not %s' % (out_tempos, tempos))
    if out_meters != meters:
        faults.append('meters %s, not %s' % (out_meters, meters))
    if len(out_notes) != len(notes):
        faults.append('%d notes, not %d' % (len(out_notes), len(notes)))
    slowest_tick = max(t for _, t in tempos) / 1e6 / division
    for a, b in zip(notes, out_notes):
        if a[:3] != b[:3]:
            faults.append('note %s at ticks %d-%d, not %d-%d' % (b[0], b[1], b[2], a[1], a[2]))
        if abs(a[3] - b[3]) > slowest_tick or abs(a[4] - b[4]) > slowest_tick:
            faults.append('note %s at %.6f-%.6f s, not %.6f-%.6f s' % (b[0], b[3], b[4], a[3], a[4]))
    for fault in faults:
        print('FAIL:', fault)
    print('%d notes, %d tempos, %d meters compared' % (len(notes), len(tempos), len(meters)))
    return 1 if faults else 0


def main():
    if len(sys.argv) == 3 and sys.argv[1] == 'make':
        make(sys.argv[2])
        return 0
    if len(sys.argv) == 4 and sys.argv[1] == 'compare':
        return compare(sys.argv[2], sys.argv[3])
    if len(sys.argv) == 3 and sys.argv[1] == 'rz-midi':
        with tempfile.TemporaryDirectory() as work:
            source, copy = os.path.join(work, 'in.mid'), os.path.join(work, 'out.mid')
            make(source)
            subprocess.run([sys.argv[2], source, copy], check=True)
            return compare(source, copy)
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == '__main__':
    sys.exit(main())
