#!/usr/bin/python3
"""Dance forms written as LilyPond scores, for the beat benchmark's fresh half: a tune over a bass and an
accompaniment in the form's meter, with the form's pickup, at a tempo from the form's range; seeded.
LilyPond compiles each to MIDI (its own time signature and tempo; a pickup written `\\partial`, which its MIDI
file does not mark: the caller gives it to the truth).

  dance_forms.py OUTDIR   writes OUTDIR/<form>-<n>.ly and .midi for every form and variant

Forms: a polka in 2/4, a slip jig in 9/8, a minuet in 3/4 from a one-beat pickup, a march in 6/8, a reel in
2/2, a slow ballad in 4/4 over arpeggios, a slow blues in 12/8. Lengths are counted in sixteenths."""
import os
import random
import subprocess
import sys

LILY_LENGTH = {1: "16", 2: "8", 3: "8.", 4: "4", 6: "4.", 8: "2", 12: "2.", 16: "1"}
NAMES = ["c", "cis", "d", "ees", "e", "f", "fis", "g", "aes", "a", "bes", "b"]
MAJOR = [0, 2, 4, 5, 7, 9, 11]

# form: meter, the beat in sixteenths, the beat's LilyPond length, tempo range (beats a minute), the pickups
# it may take (in sixteenths), the tune's rhythms of a beat, the accompaniment, instruments (tune, bass, chords)
FORMS = {
    "polka": ((2, 4), 4, "4", (100, 132), (0, 2, 4), [[2, 2], [1, 1, 2], [2, 1, 1], [4], [1, 1, 1, 1]], "oompah",
              ("clarinet", "tuba", "accordion")),
    "slipjig": ((9, 8), 6, "4.", (100, 126), (0, 2), [[4, 2], [2, 2, 2], [2, 2, 2], [6]], "dotted",
                ("violin", "acoustic bass", "acoustic guitar (nylon)")),
    "minuet": ((3, 4), 4, "4", (56, 126), (4,), [[4], [2, 2], [4], [3, 1]], "minuet",
               ("harpsichord", "harpsichord", "harpsichord")),
    "march68": ((6, 8), 6, "4.", (96, 120), (0, 2), [[4, 2], [2, 2, 2], [6], [3, 1, 2]], "march",
                ("trumpet", "tuba", "french horn")),
    "reel": ((2, 2), 8, "2", (84, 112), (0, 4), [[2, 2, 2, 2], [2, 2, 4], [4, 2, 2], [1, 1, 2, 2, 2]], "reel",
             ("fiddle", "acoustic bass", "acoustic guitar (steel)")),
    "ballad": ((4, 4), 4, "4", (40, 60), (0, 4), [[4], [4], [2, 2], [3, 1]], "arpeggio",
               ("flute", "acoustic grand", "acoustic grand")),
    "blues": ((12, 8), 6, "4.", (40, 60), (0, 6), [[4, 2], [6], [2, 2, 2], [4, 2]], "walking",
              ("tenor sax", "acoustic bass", "electric piano 1")),
}
VARIANTS = 4
SECONDS = 33.0

PROGRESSIONS = {"blues": [0, 0, 0, 0, 3, 3, 0, 0, 4, 3, 0, 4], "ballad": [0, 5, 3, 4, 0, 5, 1, 4],
                "other": [0, 0, 3, 4, 0, 3, 4, 0, 0, 5, 1, 4, 0, 3, 4, 0]}


def pitch(key):
    octave = key // 12 - 4
    return NAMES[key % 12] + ("'" * octave if octave > 0 else "," * -octave)


def chord_keys(tonic, degree, low):
    """The triad on a degree of the major scale, its root at or above `low`."""
    root = tonic + MAJOR[degree % 7]
    while root < low:
        root += 12
    while root >= low + 12:
        root -= 12
    third = tonic + MAJOR[(degree + 2) % 7]
    fifth = tonic + MAJOR[(degree + 4) % 7]
    up = lambda k: k + 12 * ((root - k) // 12 + 1) if k <= root else k - 12 * ((k - root - 1) // 12)
    return [root, up(third), up(fifth)]


def lily(events):
    """(keys, length) events as LilyPond text: no keys a rest, several a chord."""
    out = []
    for keys, length in events:
        if not keys:
            out.append("r" + LILY_LENGTH[length])
        elif len(keys) == 1:
            out.append(pitch(keys[0]) + LILY_LENGTH[length])
        else:
            out.append("<" + " ".join(pitch(k) for k in keys) + ">" + LILY_LENGTH[length])
    return " ".join(out)


def tune_bar(rng, form, bar_length, beat, tonic, degree, last, previous):
    """The tune of one bar: a chord tone on each beat, steps between; a phrase's last bar the chord's root, long."""
    rhythms = FORMS[form][5]
    tones = [k for k in range(tonic + 5, tonic + 26) if (k - tonic) % 12 in {MAJOR[(degree + i) % 7] for i in (0, 2, 4)}]
    scale = [k for k in range(tonic + 3, tonic + 28) if (k - tonic) % 12 in MAJOR]
    events = []
    if last:
        home = min((k for k in tones if (k - tonic) % 12 == MAJOR[degree % 7]), key=lambda k: abs(k - previous))
        first = beat * (bar_length // beat - 1) if bar_length // beat > 1 else bar_length
        lengths = [first] if first in LILY_LENGTH else [beat] * (first // beat)
        events = [([home], n) for n in lengths]
        if first < bar_length:
            events.append(([], bar_length - first))
        return events, home
    key = previous
    for b in range(bar_length // beat):
        for i, length in enumerate(rng.choice(rhythms)):
            if i == 0:
                key = min(tones, key=lambda k: abs(k - key) + rng.random() * 5)
            else:
                at = min(range(len(scale)), key=lambda j: abs(scale[j] - key))
                at = max(0, min(len(scale) - 1, at + rng.choice([-2, -1, -1, 1, 1, 2])))
                key = scale[at]
            events.append(([key], length))
    return events, key


def accompaniment(style, bar_length, beat, tonic, degree, b):
    """The bass and the chords of one bar."""
    bass = chord_keys(tonic, degree, 36)
    chord = chord_keys(tonic, degree, 55)
    low, fifth = bass[0], bass[2] - 12 if bass[2] - 12 >= 33 else bass[2]
    beats = bar_length // beat
    if style == "oompah":  # bass on one, the chord on two, each an eighth
        return [([low], 2), ([], 2), ([fifth], 2), ([], 2)], [([], 4), (chord, 2), ([], 2)]
    if style == "minuet":  # a held bass, the chord on the other beats
        if b % 2 == 0:
            return [([low], 8), ([fifth], 4)], [([], 4), (chord, 4), (chord, 4)]
        return [([low], 4), ([fifth], 4), ([low + 12 if low + 12 < 55 else low], 4)], [([], 4), (chord, 8)]
    if style == "dotted":  # a dotted quarter of bass a beat, the chord on each beat's last eighth
        return ([([[low], [fifth], [low]][i % 3], 6) for i in range(beats)],
                [e for i in range(beats) for e in (([], 4), (chord, 2))])
    if style == "march":  # bass a quarter on each beat, the chord on its last eighth
        return ([e for i in range(beats) for e in (([[low], [fifth]][i % 2], 4), ([], 2))],
                [e for i in range(beats) for e in (([], 4), (chord, 2))])
    if style == "reel":  # bass on the beat, the chord on its off quarter
        return ([e for i in range(beats) for e in (([[low], [fifth]][i % 2], 4), ([], 4))],
                [e for i in range(beats) for e in (([], 4), (chord, 4))])
    if style == "arpeggio":  # eighths up and down the chord from the bass, the bass held under them
        up = [low, low + 7, chord[0] + 12 if chord[0] < low + 12 else chord[0], chord[1], chord[2], chord[1],
              chord[0] + 12 if chord[0] < low + 12 else chord[0], low + 7]
        return [([low - 12 if low - 12 >= 28 else low], 16)], [([k], 2) for k in up]
    if style == "walking":  # a long and a short bass note a beat (root, third, fifth, sixth, each approached from
        # a semitone below), the chord on the second and fourth beats
        walk = [bass[0], bass[1], bass[2], bass[2] + 2]
        return ([e for i in range(beats) for e in (([walk[i % 4]], 4), ([walk[(i + 1) % 4] - 1], 2))],
                [e for i in range(beats) for e in ((([], 6),) if i % 2 == 0 else ((chord, 4), ([], 2)))])
    raise ValueError(style)


def write_form(form, variant, outdir):
    """Writes <form>-<variant>.ly and compiles it; returns (MIDI path, meter, tempo, pickup in quarters)."""
    meter, beat, beat_name, tempi, pickups, _, style, instruments = FORMS[form]
    rng = random.Random(f"{form}-{variant}")
    tempo = int(round(tempi[0] + (tempi[1] - tempi[0]) * (variant + rng.random()) / VARIANTS))
    pickup = pickups[(variant + variant // 2) % len(pickups)]  # with and without, under both renderers in turn
    tonic = rng.choice([60, 62, 65, 67, 57, 58])
    bar_length = meter[0] * 16 // meter[1]
    bars = int(SECONDS / (bar_length / beat * 60.0 / tempo)) + 2
    progression = PROGRESSIONS.get(form, PROGRESSIONS["other"])
    phrase = 12 if form == "blues" else 8 if form == "ballad" else 4
    tune, bass, chords = [], [], []
    key = tonic + 7
    if pickup:
        steps = [k for k in range(tonic + 2, tonic + 12) if (k - tonic) % 12 in MAJOR]
        lengths = [beat] * (pickup // beat) if pickup >= beat and pickup % beat == 0 else [pickup]
        for length in lengths:
            tune.append(([rng.choice(steps)], length))
        bass.append(([], pickup))
        chords.append(([], pickup))
    bar_text = [[], [], []]
    for b in range(bars):
        degree = progression[b % len(progression)]
        last = b % phrase == phrase - 1
        melody, key = tune_bar(rng, form, bar_length, beat, tonic, degree, last, key)
        low, comp = accompaniment(style, bar_length, beat, tonic, degree, b)
        for part, events in zip(bar_text, (melody, low, comp)):
            assert sum(n for _, n in events) == bar_length, (form, events)
            part.append(lily(events))
    head = [lily(tune), lily(bass), lily(chords)] if pickup else ["", "", ""]
    partial = f"\\partial {LILY_LENGTH[pickup]} " if pickup else ""
    staves = []
    for i, (name, clef) in enumerate(zip(instruments, ("treble", "bass", "treble"))):
        marking = "\\tempo " + beat_name + " = " + str(tempo) + " " if i == 0 else ""
        staves.append(f'  \\new Staff \\with {{ midiInstrument = "{name}" }} {{ \\clef {clef} \\time {meter[0]}/{meter[1]} '
                      f'{marking}{partial}{head[i]} | ' + " | ".join(bar_text[i]) + ' \\bar "|." }')
    text = ('\\version "2.24.0"\n\\score {\n <<\n' + "\n".join(staves) + "\n >>\n \\midi { }\n}\n")
    stem = os.path.join(outdir, f"{form}-{variant}")
    with open(stem + ".ly", "w") as f:
        f.write(text)
    subprocess.run(["lilypond", "-s", "-o", stem, stem + ".ly"], check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    return stem + ".midi", meter, tempo, pickup / 4.0


def all_forms(outdir):
    return [(f"{form}-{variant}",) + write_form(form, variant, outdir) for form in FORMS for variant in range(VARIANTS)]


if __name__ == "__main__":
    os.makedirs(sys.argv[1], exist_ok=True)
    for row in all_forms(sys.argv[1]):
        print(*row)
