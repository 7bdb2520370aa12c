#!/usr/bin/python3
"""Slow music, written here with mido (meter_bench.py's "slow" set): airs in 4/4, 3/4 and 2/4 at 44 to 66
quarters a minute whose tune (flute, oboe, voice, violin) sings over strings or an organ held a bar or half a
bar, now and then dividing its beat in two; a chorale of quarter-note chords; a nocturne whose left hand moves
in eighths under a tune; and seven slow pieces in 6/8 and 12/8 at 42 to 60 dotted quarters (the same held
accompaniments and a rocking or broken-chord left hand, the tune dividing its beat in three). Over a held chord
the tune alone tells a beat in two from one in three. Each piece is a phrase of eight bars said four times
(A A' B A), a little loose in time and force; `all_pieces(folder)` writes them and lists (name, MIDI path)."""
import os
import random
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import beat_corpus  # noqa: E402
from three_forms import DIVISION, PHRASES, chord_tones, degree, note_writer, opening, phrase_tune, song_form, write_pieces  # noqa: E402


# name, meter, beats a minute (the written beat), accompaniment, programs (accompaniment, tune), share of the
# tune's beats divided (in two, or in three's finer figures), seed, tonic
PIECES = [
    ("air-flute-strings", (4, 4), 48, "held-bar", (48, 73), 0.25, 21, 63),
    ("air-oboe-organ", (4, 4), 56, "held-half", (19, 68), 0.3, 22, 62),
    ("song-voice-strings", (3, 4), 52, "held-bar", (49, 53), 0.25, 23, 60),
    ("air-violin-strings", (2, 4), 60, "held-bar", (48, 40), 0.35, 24, 62),
    ("adagio-flute-organ", (3, 4), 44, "held-bar", (19, 73), 0.3, 25, 65),
    ("largo-oboe-strings", (4, 4), 66, "held-half", (48, 68), 0.2, 26, 58),
    ("chorale", (4, 4), 50, "chorale", (19, 19), 0.0, 27, 60),
    ("chorale-choir", (3, 4), 60, "chorale", (52, 52), 0.0, 28, 62),
    ("nocturne", (4, 4), 58, "nocturne", (0, 0), 0.2, 29, 63),
    ("pastorale-flute-strings", (6, 8), 48, "held-bar", (48, 73), 0.25, 31, 60),
    ("siciliano-oboe-organ", (6, 8), 44, "held-half", (19, 68), 0.2, 32, 62),
    ("barcarolle-voice-strings", (6, 8), 56, "held-bar", (49, 53), 0.3, 33, 58),
    ("ballad-violin-strings", (12, 8), 42, "held-half", (48, 40), 0.25, 34, 63),
    ("lullaby-piano", (6, 8), 52, "rocking", (0, 0), 0.2, 35, 60),
    ("nocturne-128", (12, 8), 54, "nocturne", (0, 0), 0.2, 36, 62),
    ("hymn-68-organ", (6, 8), 60, "held-half", (19, 19), 0.15, 37, 65),
]


def piece(path, meter, bpm, accompaniment, programs, split, seed, tonic):
    rng = random.Random(seed)
    compound = meter[1] == 8
    events, beat, per_bar, bar = opening(meter, bpm, programs)
    note = note_writer(events, rng)

    # The tune's figures for one beat, as parts of the beat: a simple beat is divided in two (an eighth pair,
    # a dotted eighth and sixteenth), a compound one in three (quarter and eighth, three eighths).
    if compound:
        plain = [[1.0], [1.0], [2 / 3, 1 / 3]]
        divided = [[1 / 3, 1 / 3, 1 / 3], [2 / 3, 1 / 3], [1 / 3, 2 / 3], [0.5, 1 / 6, 1 / 3]]
        long_notes = [[2.0], [1.0]]
    else:
        plain = [[1.0], [1.0]]
        divided = [[0.5, 0.5], [0.75, 0.25], [0.5, 0.5]]
        long_notes = [[2.0], [1.5, 0.5], [1.0]]

    def bar_rhythm(last):
        if last:
            return [float(per_bar)]
        out, left = [], per_bar
        while left > 0:
            if left >= 2 and rng.random() < 0.3:
                figure = rng.choice(long_notes)
            elif rng.random() < split:
                figure = rng.choice(divided)
            else:
                figure = rng.choice(plain)
            if sum(figure) > left + 1e-9:
                figure = [1.0]
            out += figure
            left -= sum(figure)
        return out

    form = song_form(lambda harmonies: phrase_tune(harmonies, bar_rhythm, rng))
    total_bars = max(6, int(30.0 / (per_bar * 60.0 / bpm)) + 2)
    soprano = 7
    for b in range(total_bars):
        name, tune = form[(b // 8) % 4]
        harmonies = PHRASES["C"] if (name == "A" and tune is form[1][1] and b % 8 >= 6) else PHRASES[name]
        root_step = harmonies[b % 8]
        start = b * bar
        root = degree(tonic - 24, root_step)
        while root > tonic - 17:
            root -= 12
        chord = [k + 12 for k in chord_tones(tonic - 24, root_step)]
        while chord[0] < root + 5:
            chord = [k + 12 for k in chord]
        if accompaniment in ("held-bar", "held-half"):
            # A string section or an organ holding the chord; half a bar at a time, the second half on the
            # chord's fifth in the bass.
            pieces_of_bar = 2 if accompaniment == "held-half" and per_bar % 2 == 0 else 1
            span = bar // pieces_of_bar
            for h in range(pieces_of_bar):
                bass = root if h == 0 else root + 7 - (12 if root + 7 > chord[0] else 0)
                for key in [bass] + chord:
                    note(start + h * span, span - 20, key, 64 if key == bass else 56, 0, loose=4)
        elif accompaniment == "chorale":
            # Four voices, a chord on every beat; the harmony moves every beat or two, the soprano by step.
            for k in range(per_bar):
                step = root_step if k < 2 else (root_step + 3) % 7
                voicing = chord_tones(tonic - 12, step)
                bass = degree(tonic - 24, step)
                while bass > tonic - 17:
                    bass -= 12
                tops = [degree(tonic, s) for s in range(step - 7, step + 10) if (s - step) % 7 in (0, 2, 4)]
                top = min(tops, key=lambda x: abs(x - degree(tonic, soprano)) + rng.random() * 1.5)
                soprano = max(2, min(11, soprano + rng.choice([-1, 0, 1])))
                for key in (bass, voicing[0], voicing[1] + (12 if voicing[1] < voicing[0] else 0), top):
                    note(start + k * beat, beat - 20, key, 70, 0, loose=6)
            continue  # the chorale's tune is its soprano
        elif accompaniment == "nocturne":
            # A left hand of broken-chord eighths (of the quarter in simple time, of the dotted quarter in
            # compound time) under the tune, the bass held by the pedal.
            small = beat // 3 if compound else beat // 2
            tenth = chord[1] + 12 if chord[1] + 12 - root < 24 else chord[1]
            # The figure comes round every two beats: root, fifth, tenth, fifth in two; root, fifth, tenth and
            # octave, tenth, fifth in three.
            figure = ([root, root + 7, tenth, root + 12, tenth, root + 7] if compound else
                      [root, root + 7, tenth, root + 7, root + 12, root + 7, tenth, root + 7])
            for k in range(bar // small):
                key = figure[k % len(figure)]
                accent = 72 if k % (beat // small) == 0 else 58
                note(start + k * small, (bar - 20) if k == 0 else small * 2, key, accent, 0, loose=6)
        elif accompaniment == "rocking":
            small = beat // 3
            for k in range(per_bar):
                at = start + k * beat
                note(at, beat - 30, root if k % 2 == 0 else root + 7, 84, 0)
                for e in (1, 2):
                    for key in chord[:2]:
                        note(at + e * small, small - 30, key, 54, 0)
        t = start
        for length, step in tune[b % 8]:
            ticks = int(round(length * beat))
            note(t, ticks - 25, degree(tonic, step), 84 if t == start else 74, 1, loose=10)
            t += ticks
    beat_corpus.save_events(events, DIVISION, path)


def all_pieces(folder):
    return write_pieces(folder, PIECES, piece)


if __name__ == "__main__":
    for item in all_pieces(sys.argv[1] if len(sys.argv) > 1 else "."):
        print(*item)
