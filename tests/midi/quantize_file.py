#!/usr/bin/python3
"""rz-midi --quantize against a grid worked out here from what mido reads in the source file: its time
signatures give the bars, each bar's lines lie a grid step apart from its start (the second line of each
pair of steps at the swing's share of the pair), and each note moves by the strength towards the line
nearest to it in seconds (its start, and its end too with --ends, keeping at least one step or its own
length when shorter; without, it keeps its length in seconds).
Files made with mido: steady 4/4 at 96 ticks a quarter, a file whose tempo changes (on bar lines and inside
a bar) and whose meter goes 4/4, 3/4, 6/8, and a file whose notes already lie on the 1/16 grid, which
comes out exactly as rz-midi copies it unquantised. A quantised file keeps its division.

  quantize_file.py PATH-OF-RZ-MIDI
"""
import os
import random
import subprocess
import sys
import tempfile

import mido

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from midi_events import conductor_events  # noqa: E402

RATE = 22050.0


def save(path, division, meta, notes):
    f = mido.MidiFile(type=1, ticks_per_beat=division)
    for events in (meta, notes):
        track = mido.MidiTrack()
        last = 0
        for tick, message in sorted(events, key=lambda e: (e[0], e[1].type == 'note_on')):
            track.append(message.copy(time=tick - last))
            last = tick
        f.tracks.append(track)
    f.save(path)


def note_events(spans):
    out = []
    for key, start, end in spans:
        out.append((start, mido.Message('note_on', note=key, velocity=90)))
        out.append((end, mido.Message('note_off', note=key, velocity=0)))
    return out


def make_steady(path):
    rng = random.Random(5)
    spans, tick = [], 17
    for i in range(70):
        spans.append((40 + i, tick, tick + rng.choice([29, 50, 75, 131, 200])))
        tick += rng.randint(23, 61)
    meta = [(0, mido.MetaMessage('set_tempo', tempo=500000)),
            (0, mido.MetaMessage('time_signature', numerator=4, denominator=4))]
    save(path, 96, meta, note_events(spans))


def make_changes(path):
    rng = random.Random(9)
    bar4, bar3, bar68 = 384, 288, 288
    meta = [(0, mido.MetaMessage('set_tempo', tempo=600000)),
            (0, mido.MetaMessage('time_signature', numerator=4, denominator=4)),
            (2 * bar4, mido.MetaMessage('set_tempo', tempo=400000)),
            (3 * bar4, mido.MetaMessage('time_signature', numerator=3, denominator=4)),
            (3 * bar4 + 2 * bar3 + 48, mido.MetaMessage('set_tempo', tempo=750000)),
            (3 * bar4 + 4 * bar3, mido.MetaMessage('time_signature', numerator=6, denominator=8)),
            (3 * bar4 + 4 * bar3 + 3 * bar68, mido.MetaMessage('set_tempo', tempo=450000))]
    spans, tick = [], 11
    for i in range(60):
        spans.append((36 + i, tick, tick + rng.choice([33, 70, 101, 160])))
        tick += rng.randint(27, 70)
    save(path, 96, meta, note_events(spans))


def make_on_grid(path):
    rng = random.Random(3)
    spans = []
    for i in range(40):
        start = 30 * rng.randint(0, 120)
        spans.append((40 + i, start, start + 30 * rng.randint(1, 8)))
    meta = [(0, mido.MetaMessage('set_tempo', tempo=500000)),
            (0, mido.MetaMessage('time_signature', numerator=4, denominator=4))]
    save(path, 120, meta, note_events(spans))


class FileMap:
    """The tempo map and bars of a file as mido reads it."""

    def __init__(self, f):
        self.division = f.ticks_per_beat
        tempos, meters = conductor_events(f)
        tempos, meters = [(0, 500000)] + tempos, [(0, 4, 4)] + meters
        self.tempos = sorted(dict(tempos).items())
        self.meters = sorted({t: (n, d) for t, n, d in meters}.items())

    def seconds(self, tick):
        total, at, tempo = 0.0, 0, 500000
        for change, value in self.tempos:
            if change > tick:
                break
            total += (change - at) * tempo / 1e6 / self.division
            at, tempo = change, value
        return total + (tick - at) * tempo / 1e6 / self.division

    def tick_length(self, seconds):
        """The length of one tick at that time, in seconds."""
        tempo = self.tempos[0][1]
        for change, value in self.tempos:
            if self.seconds(change) <= seconds:
                tempo = value
        return tempo / 1e6 / self.division

    def lines(self, note_value, triplet, swing, last_tick):
        """Every grid line (seconds) up to a little past last_tick."""
        step = self.division * 4.0 / note_value * (2.0 / 3.0 if triplet else 1.0)
        out = []
        for i, (start, (numerator, denominator)) in enumerate(self.meters):
            end = self.meters[i + 1][0] if i + 1 < len(self.meters) else last_tick + 8 * self.division
            bar = self.division * 4.0 * numerator / denominator
            bar_start = start
            while bar_start < end:
                bar_end = min(bar_start + bar, end)
                k = 0
                while True:
                    pair, second = divmod(k, 2)
                    line = bar_start + pair * 2 * step + (swing / 100.0 * 2 * step if second else 0)
                    if line >= bar_end - 1e-9:
                        break
                    out.append(line)
                    k += 1
                bar_start += bar
        out.append(end)
        return sorted(self.seconds_of(t) for t in out)

    def seconds_of(self, tick):
        whole = int(tick)
        return self.seconds(whole) + (self.seconds(whole + 1) - self.seconds(whole)) * (tick - whole)


def notes_of(f):
    """(key, start s, end s) of every note, as mido counts seconds."""
    now, sounding, out = 0.0, {}, []
    for m in f:
        now += m.time
        if m.type == 'note_on' and m.velocity > 0:
            sounding[m.note] = now
        elif m.type in ('note_on', 'note_off') and m.note in sounding:
            out.append((m.note, sounding.pop(m.note), now))
    return sorted(out)


def expected(source, note_value, triplet, strength, swing, ends):
    f = mido.MidiFile(source)
    grid = FileMap(f)
    last = sum(m.time for m in mido.merge_tracks(f.tracks))
    lines = grid.lines(note_value, triplet, swing, last)

    def nearest(t):
        """The nearest lines: both neighbours when the time lies halfway between them."""
        best = min(abs(line - t) for line in lines)
        return [line for line in lines if abs(line - t) <= best + 1e-7]

    def towards(t, line):
        return t + strength / 100.0 * (line - t)

    def after(line):
        return min(other for other in lines if other > line + 1e-9)

    out = []
    for key, start, end in notes_of(f):
        starts = [towards(start, line) for line in nearest(start)]
        if ends:
            # A note keeps at least one step (from its start's line to the next) or its own length if shorter.
            choices = []
            for line in nearest(start):
                s = towards(start, line)
                least = min(after(line) - line, end - start)
                choices += [(s, max(towards(end, e), s + least)) for e in nearest(end)]
        else:
            choices = [(s, end + (s - start)) for s in starts]
        out.append((key, choices, start, end))
    return out


def check(rz_midi, work, name, source, grid, strength, swing, ends):
    note_value = int(grid[2:].rstrip('t'))
    triplet = grid.endswith('t')
    out = os.path.join(work, name + '.mid')
    args = [rz_midi, source, out, '--quantize', grid, '--strength', str(strength), '--swing', str(swing)]
    if ends:
        args.append('--ends')
    subprocess.run(args, check=True, capture_output=True)
    written = mido.MidiFile(out)
    got = notes_of(written)
    want = expected(source, note_value, triplet, strength, swing, ends)
    faults, moved = [], 0
    if len(got) != len(want):
        return ['%s: %d notes, not %d' % (name, len(got), len(want))]
    out_map = FileMap(written)
    for (key, start, end), (wkey, choices, ostart, oend) in zip(got, want):
        # The file holds ticks: half a tick of it, and the sample the notes' times are rounded to.
        def near(a, b):
            return abs(a - b) <= out_map.tick_length(b) / 2 + 1.5 / RATE

        moved += not near(start, ostart)
        if key != wkey or not any(near(start, ws) for ws, _ in choices):
            faults.append('%s: note %d starts at %.6f s, not %s (was %.6f)' %
                          (name, key, start, sorted({round(ws, 6) for ws, _ in choices}), ostart))
            continue
        ends_due = [we for ws, we in choices if near(start, ws)]
        if ends_due and not any(near(end, we) for we in ends_due):
            faults.append('%s: note %d ends at %.6f s, not %s (was %.6f)' % (name, key, end, ends_due, oend))
    if strength > 0 and moved == 0 and 'on-grid' not in name:
        faults.append('%s: no note moved: the case shows nothing' % name)
    # The grid's lines lie on the file's own ticks: its division stays.
    if moved and written.ticks_per_beat != mido.MidiFile(source).ticks_per_beat:
        faults.append('%s: written at %d ticks a quarter, not the file\'s %d' %
                      (name, written.ticks_per_beat, mido.MidiFile(source).ticks_per_beat))
    print('%s: %d notes, %d moved' % (name, len(got), moved))
    return faults


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    rz_midi = sys.argv[1]
    faults = []
    with tempfile.TemporaryDirectory() as work:
        steady, changes, on_grid = (os.path.join(work, n) for n in ('steady.mid', 'changes.mid', 'on-grid.mid'))
        make_steady(steady)
        make_changes(changes)
        make_on_grid(on_grid)
        cases = [
            # name, file, grid, strength, swing, ends
            ('steady-16', steady, '1/16', 100, 50, False),
            ('steady-8-half', steady, '1/8', 50, 50, False),
            ('steady-8t-ends', steady, '1/8t', 100, 50, True),
            ('steady-4-ends', steady, '1/4', 100, 50, True),
            ('steady-32', steady, '1/32', 100, 50, False),
            ('steady-1', steady, '1/1', 100, 50, False),
            ('steady-2-ends-quarter', steady, '1/2', 25, 50, True),
            ('steady-8-swing', steady, '1/8', 100, 66.7, False),
            ('steady-16t-ends', steady, '1/16t', 75, 50, True),
            ('changes-8', changes, '1/8', 100, 50, False),
            ('changes-16-swing-ends', changes, '1/16', 100, 60, True),
            ('changes-4t-half-ends', changes, '1/4t', 50, 50, True),
            ('on-grid-8', on_grid, '1/8', 100, 50, False),
        ]
        for case in cases:
            faults += check(rz_midi, work, *case)
        # Notes already on the grid come out as an unquantised copy has them, starts and ends.
        plain = os.path.join(work, 'plain.mid')
        subprocess.run([rz_midi, on_grid, plain], check=True, capture_output=True)
        for ends in (False, True):
            quantised = os.path.join(work, 'on-grid-16.mid')
            args = [rz_midi, on_grid, quantised, '--quantize', '1/16'] + (['--ends'] if ends else [])
            subprocess.run(args, check=True, capture_output=True)
            with open(plain, 'rb') as a, open(quantised, 'rb') as b:
                if a.read() != b.read():
                    faults.append('notes on the 1/16 grid changed (ends %s)' % ends)
    for fault in faults:
        print('FAIL:', fault)
    print('%d faults' % len(faults))
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main())
