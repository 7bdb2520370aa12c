#!/usr/bin/python3
"""Music in three whose small notes go undivided, written here with mido (meter_bench.py's "threes" set):
quick waltzes, minuets and Ländler in 3/4 at 110 to 165 quarters a minute whose tune moves in quarters, halves
and dotted halves over a bass and two chords a bar (or a bass in quarters), and the slow compound music whose
eighths are as plain (a lullaby, a siciliana, a barcarolle in 6/8 at 40 to 60 dotted quarters, slow 12/8
ballads): at the eighth the second sounds like the first, and only what happens across the bar tells them
apart. Each piece is a phrase of eight bars said four times (A A' B A), with a little looseness in time and
force; `all_pieces(folder)` writes them and lists (name, MIDI path)."""
import os
import random
import sys

import mido

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import beat_corpus  # noqa: E402

DIVISION = 480
MAJOR = [0, 2, 4, 5, 7, 9, 11]


def degree(tonic, step):
    """The key of a scale step (0 the tonic) of a major scale on `tonic`, steps beyond seven an octave up."""
    octave, index = divmod(step, 7)
    return tonic + 12 * octave + MAJOR[index]


# Harmonies of an eight-bar phrase as scale steps of the chord's root (I, IV, V, vi, ii), one per bar.
PHRASES = {
    "A": [0, 0, 4, 4, 4, 4, 0, 0],
    "B": [3, 3, 0, 0, 1, 4, 0, 0],
    "C": [0, 5, 1, 4, 0, 3, 4, 0],
}


def chord_tones(tonic, root_step):
    return [degree(tonic, root_step), degree(tonic, root_step + 2), degree(tonic, root_step + 4)]


# name, meter, beats a minute (the written beat), accompaniment, programs (bass and chords, tune), share of
# beats whose tune note is split, seed, tonic
PIECES = [
    ("waltz-piano", (3, 4), 132, "oompah", (0, 0), 0.0, 1, 53),
    ("waltz-piano-held", (3, 4), 116, "heldbass", (0, 0), 0.04, 2, 55),
    ("waltz-strings", (3, 4), 124, "pizz", (45, 40), 0.0, 3, 50),
    ("waltz-accordion", (3, 4), 150, "oompah-fifth", (21, 21), 0.05, 4, 57),
    ("minuet-harpsichord", (3, 4), 128, "minuet", (6, 6), 0.06, 5, 55),
    ("minuet-strings", (3, 4), 144, "minuet", (48, 40), 0.0, 6, 50),
    ("waltz-guitar-flute", (3, 4), 140, "oompah-fifth", (24, 73), 0.03, 7, 52),
    ("landler-clarinet", (3, 4), 160, "oompah", (0, 71), 0.0, 8, 53),
    ("lullaby", (6, 8), 48, "rocking", (0, 0), 0.0, 11, 53),
    ("lullaby-strings", (6, 8), 40, "rocking", (48, 40), 0.03, 12, 55),
    ("siciliana", (6, 8), 52, "quarter-eighth", (0, 73), 0.05, 13, 50),
    ("barcarolle", (6, 8), 56, "arpeggio", (0, 0), 0.0, 14, 57),
    ("barcarolle-harp", (6, 8), 44, "arpeggio", (46, 68), 0.04, 15, 52),
    ("lullaby-guitar", (6, 8), 60, "rocking", (24, 73), 0.0, 16, 55),
    ("ballad128", (12, 8), 46, "rocking", (0, 0), 0.03, 17, 53),
    ("ballad128-organ", (12, 8), 52, "quarter-eighth", (19, 65), 0.0, 18, 50),
]


def phrase_tune(harmonies, bar_rhythm, rng):
    """A tune over a phrase's harmonies, bar by bar as (length, scale step): on each bar line a tone of the
    chord near the last, steps between; `bar_rhythm(closing)` gives a bar's lengths (closing: bars 4 and 8)."""
    bars, step = [], 7 + rng.choice([0, 2, 4])
    for b, root in enumerate(harmonies):
        tones = []
        for k, length in enumerate(bar_rhythm(b in (3, 7))):
            if k == 0:  # on the bar line a tone of the chord, near the last
                choices = [root + 7, root + 9, root + 11, root + 14]
                step = min(choices, key=lambda s: abs(s - step) + rng.random() * 2)
            else:
                step = max(5, min(16, step + rng.choice([-2, -1, -1, 1, 1, 2])))
            tones.append((length, step))
        bars.append(tones)
    return bars


def song_form(tune_of):
    """The phrase said four times, A A' B A (A' ends as phrase C does), as (phrase name, bars of `tune_of`)."""
    shapes = {name: tune_of(PHRASES[name]) for name in ("A", "B")}
    varied = [list(b) for b in shapes["A"]]
    varied[6:] = tune_of(PHRASES["C"])[6:]
    return [("A", shapes["A"]), ("A", varied), ("B", shapes["B"]), ("A", shapes["A"])]


def opening(meter, bpm, programs):
    """A piece's first events (its time signature, tempo and programs) and its beat and bar in ticks: the
    written beat is a dotted quarter in a compound meter, a quarter otherwise, at `bpm` beats a minute."""
    compound = meter[1] == 8
    beat = 3 * DIVISION // 2 if compound else DIVISION
    per_bar = meter[0] // 3 if compound else meter[0]
    quarters_a_minute = bpm * beat / DIVISION
    events = [(0, 0, mido.MetaMessage("time_signature", numerator=meter[0], denominator=meter[1])),
              (0, 0, mido.MetaMessage("set_tempo", tempo=int(round(60e6 / quarters_a_minute))))]
    for channel, program in enumerate(programs):
        events.append((0, 0, mido.Message("program_change", channel=channel, program=program)))
    return events, beat, per_bar, beat * per_bar


def note_writer(events, rng):
    """note(at, length, key, velocity, channel, loose): a note into `events`, a little loose in time and force
    as a player is."""
    def note(at, length, key, velocity, channel, loose=8):
        at = max(0, at + rng.randint(-loose, loose))
        velocity = max(1, min(127, velocity + rng.randint(-6, 6)))
        events.append((at, 2, mido.Message("note_on", channel=channel, note=key, velocity=velocity)))
        events.append((at + max(10, length), 1, mido.Message("note_off", channel=channel, note=key, velocity=0)))
    return note


def piece(path, meter, bpm, accompaniment, programs, split, seed, tonic):
    rng = random.Random(seed)
    compound = meter[1] == 8
    events, beat, per_bar, bar = opening(meter, bpm, programs)
    small = beat // 3 if compound else beat  # the eighth of a compound beat, the quarter of a waltz
    note = note_writer(events, rng)

    # The tune's rhythms, in the small notes (quarters in 3/4, eighths of the compound beat), bar by bar.
    if compound:
        whole_beats = [[3], [2, 1], [3], [2, 1], [1, 1, 1]]
        ends = [[6], [3, 3]] if per_bar == 2 else [[6, 6], [3, 3, 6]]
    else:
        whole_beats = [[3], [2, 1], [1, 2], [1, 1, 1], [2, 1]]
        ends = [[3]]

    def bar_rhythm(last):
        if last:
            return list(rng.choice(ends))
        rhythm = []
        for _ in range(per_bar if compound else 1):
            rhythm += rng.choice(whole_beats)
        out = []
        for length in rhythm:  # now and then a small note split in two (an eighth, or a sixteenth's figure)
            if length == 1 and rng.random() < split * 3:
                out += [0.5, 0.5]
            else:
                out.append(length)
        return out

    form = song_form(lambda harmonies: phrase_tune(harmonies, bar_rhythm, rng))
    total_bars = max(8, int(30.0 / (per_bar * 60.0 / bpm)) + 2)
    at_bar = 0
    b = 0
    while b < total_bars:
        name, tune = form[(b // 8) % 4]
        harmonies = PHRASES["C"] if (name == "A" and tune is form[1][1] and b % 8 >= 6) else PHRASES[name]
        root_step = harmonies[b % 8]
        start = at_bar
        root = degree(tonic - 12, root_step)
        if root > tonic - 5:
            root -= 12
        chord = [k + 12 for k in chord_tones(tonic - 12, root_step)]
        fifth = root + 7 if (b % 2 == 1) else root
        for k in range(per_bar):
            at = start + k * beat
            if accompaniment in ("oompah", "oompah-fifth", "heldbass", "pizz"):
                bass = fifth if accompaniment == "oompah-fifth" else root
                if k == 0:
                    length = bar - 30 if accompaniment == "heldbass" else beat - 30
                    note(at, length, bass, 96, 0)
                else:
                    for key in chord:
                        note(at, beat // 2 if accompaniment == "pizz" else beat - 40, key, 62 - 4 * (k == 2), 0)
            elif accompaniment == "minuet":
                line = [root, degree(tonic - 12, root_step + 2) - (12 if root < tonic - 12 else 0), root + 7]
                note(at, beat - 30, line[k % 3], 88 if k == 0 else 72, 0)
            elif accompaniment == "rocking":
                note(at, beat - 30, root if k % 2 == 0 else root + 7, 92, 0)
                for e in (1, 2):
                    for key in chord:
                        note(at + e * small, small - 30, key, 58, 0)
            elif accompaniment == "quarter-eighth":
                note(at, 2 * small - 30, root if k % 2 == 0 else root + 7, 92, 0)
                note(at + 2 * small, small - 30, root + 12, 70, 0)
                for key in chord:
                    note(at + small, small - 30, key, 56, 0)
            elif accompaniment == "arpeggio":
                tones = [root, root + 7, root + 12, chord[1] + 12, root + 12, root + 7]
                note(at, beat - 30, root, 90, 0)
                for e in (1, 2):
                    note(at + e * small, small + (beat - e * small if e == 2 else 0) - 30,
                         tones[(k % 2) * 3 + e], 60, 0)
        # The tune.
        t = start
        for length, step in tune[b % 8]:
            ticks = int(round(length * small))
            note(t, ticks - 25, degree(tonic, step), 84 if t == start else 74, 1, loose=12)
            t += ticks
        at_bar += bar
        b += 1
    beat_corpus.save_events(events, DIVISION, path)


def write_pieces(folder, pieces, write):
    """Each row of `pieces` (its name first, then `write`'s arguments after the path) written into `folder` as
    <name>.mid; lists (name, MIDI path)."""
    os.makedirs(folder, exist_ok=True)
    made = []
    for name, *arguments in pieces:
        path = os.path.join(folder, name + ".mid")
        write(path, *arguments)
        made.append((name, path))
    return made


def all_pieces(folder):
    return write_pieces(folder, PIECES, piece)


if __name__ == "__main__":
    for item in all_pieces(sys.argv[1] if len(sys.argv) > 1 else "."):
        print(*item)
