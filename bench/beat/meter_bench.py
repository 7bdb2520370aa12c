#!/usr/bin/python3
"""Beats, downbeats, meter and tempo octave on music nobody tuned for, beside aubiotrack and Essentia.

  meter_bench.py make OUTDIR [--only REGEX]
                                      renders the corpus: <item>.wav (22050 Hz, mono) and <item>.truth (JSON:
                                      beats, downbeats, meter, half, family, renderer); with --only just the
                                      items named so (each keeps the renderer it has in the whole corpus)
  meter_bench.py make-train OUTDIR    more material from the tuning half's sources and renderers only (half
                                      "train": openmsx's other files, the made pieces and grooves at other
                                      tempi and seeds), for fitting the tracker's weights; `tune --half train`
                                      measures it
  meter_bench.py make-fresh OUTDIR [--only REGEX]
                                      a second held-out half, "fresh", from sources and renderers no other half
                                      uses (below); prints what each source file's MIDI says of its grid and
                                      takes only those whose signature the notes bear out; `table` and `tune
                                      --half fresh` measure it like the others
  meter_bench.py make-threes OUTDIR   seen material for the meter of music in three (half "threes"): quick waltzes and
                                      minuets whose beats go undivided and slow 6/8 and 12/8 whose eighths do
                                      (three_forms.py), each rendered by every one of its renderers; `tune
                                      --half threes` and `table` measure it
  meter_bench.py make-slow OUTDIR     seen material for slow music (half "slow"): airs, a chorale and a nocturne in
                                      4/4, 3/4 and 2/4 at 44 to 66 over held chords or a left hand of eighths,
                                      and slow 6/8 and 12/8 over the same (slow_forms.py), each rendered by the
                                      renderers of the threes; `tune --half slow` and `table` measure it
  meter_bench.py table OUTDIR --transcribe RZ_TRANSCRIBE [--beats RZ_BEATS] [--essentia DIR] [--only REGEX]
                                      runs rz-transcribe --method 6 --beats on every item (what the program
                                      does), aubiotrack and Essentia's BeatTrackerMultiFeature (essentia.js in
                                      node, from DIR/node_modules; see below), and prints per item and per half:
                                      mir_eval's beat F-measure and AMLt, the downbeat F-measure, the meter
                                      right, the tempo octave right (and per item the found tempo over the true
                                      one by the nearest usual ratio, and the true beats a minute), items without
                                      a beat; with --beats also the
                                      tracker's CPU seconds on the network's notes (rz-beats --notes) against the
                                      whole network run's
  meter_bench.py tune OUTDIR --transcribe RZ_TRANSCRIBE --beats RZ_BEATS [--only REGEX] [--audio] [--half H]
                    [--held DIR]
                                      the tracker alone (rz-beats --notes) on the tuning half, on the network's
                                      notes made once and kept beside the items (the loop to tune in); with
                                      --audio on the audio alone (rz-beats, the other methods' road); prints
                                      the meters found against the true ones, the tempo ratios and, per piece,
                                      where its found bar lines fall in the true bars (bar+0 on them, bar+1 a
                                      beat late...), and counts the pieces whose downbeats fail by what went
                                      wrong first (beat, meter, the bar's phase); --half held-out measures
                                      that half so, once at the end of a change; the kept notes are the written
                                      ones (ends where their sound falls) while a recognition's tracker reads
                                      the network's holds of them: notes kept before the ends followed the
                                      sound are closer to what it reads, and `table` is the measure that runs
                                      the program's own road; with --held DIR the notes are those the
                                      recognition's tracker read (rz-transcribe --beat-notes, made once into
                                      DIR, never into OUTDIR) and rz-beats --beat-notes tracks with them: the
                                      meters and tempo octaves of `table`, the beats within a few ms

Sources, each with the truth of its own file (beats at the written beat level: a dotted quarter in 6/8, 9/8
and 12/8; downbeats at the bar lines; a pickup where the tune has one):
  tune half     openttd-openmsx's MIDI files (with and without drums), abcmidi's example tunes (abc2midi),
                pieces made here with mido (every meter, pickups, slow and rubato pieces, meter changes;
                and bands' grooves with drums, bass and comping chords, two tempi each: a swung 4/4 shuffle,
                6/8 and 12/8 grooves, an oom-pah-pah waltz, a fast Viennese waltz, a 4/4 over a tresillo
                bass, a 2/2 march; seeded, see GROOVES); rendered by fluidsynth with TimGM6mb and with
                FluidR3_GM
  held-out half planetblupi-music-midi's files, songs made with MMA's groove library (waltzes, 6/8 and 12/8
                grooves, 4/4 styles), MuseScore 3's demo scores (exported by mscore3), abcm2ps's example
                tunes; rendered by timidity with freepats, fluidsynth with MuseScore_General.sf3 and with
                csound's sf_GMbank.sf2
  fresh half    freedoom's music (the MIDI lumps of freedoom1.wad and freedoom2.wad with one time signature
                whose notes start on its grid and sound its bar lines, bass and bass drum included, at least as
                often as any other beat: 19 of 66 lumps, 4/4 and 3/4) and dance forms written here as LilyPond
                scores and compiled by lilypond (dance_forms.py: polka 2/4, slip jig 9/8, minuet 3/4 from a
                pickup, 6/8 march, 2/2 reel, slow 4/4 ballad over arpeggios, slow 12/8 blues; four each, seeded,
                pickups written `\partial`); rendered by fluidsynth with the OPL3 FM bank and by
                additive_synth.py (harmonics, decays, vibrato; no SoundFont) through sox's reverb, in turn
The held-out half's sources and renderers were never looked at while the tracker was tuned; the fresh half's
were made after the tracker's last tuning, for one measurement of each candidate.

Packages: fluidsynth timidity freepats fluid-soundfont-gm timgm6mb-soundfont musescore-general-soundfont-small
csound-soundfont openttd-openmsx planetblupi-music-midi mma abcmidi abcm2ps musescore3 sox aubio-tools
python3-mido python3-mir-eval, for the fresh half freedoom lilypond opl3-soundfont (which makes itself the default
General MIDI SoundFont: `update-alternatives --set default-GM.sf2 /usr/share/sounds/sf2/TimGM6mb.sf2` sets it back);
essentia.js 0.1.3 from npm into a folder outside the tree
(`npm install essentia.js@0.1.3` there).
"""
import collections
import glob
import importlib
import json
import math
import os
import random
import re
import resource
import subprocess
import struct
import sys
import tempfile

import mido
import mir_eval
import numpy

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import beat_corpus  # noqa: E402

RATE = 22050
EXCERPT = 30.0
HERE = os.path.dirname(os.path.abspath(__file__))

RENDERERS = {
    "tune": [("fluidsynth", "/usr/share/sounds/sf2/TimGM6mb.sf2"), ("fluidsynth", "/usr/share/sounds/sf2/FluidR3_GM.sf2")],
    "held-out": [("timidity", "/etc/timidity/freepats.cfg"), ("fluidsynth", "/usr/share/sounds/sf3/MuseScore_General.sf3"),
                 ("fluidsynth", "/usr/share/sounds/sf2/sf_GMbank.sf2")],
}
RENDERERS["train"] = RENDERERS["tune"]
# Each piece in three is played by all three, a piano's low strings and a SoundFont's decays heard differently.
RENDERERS["threes"] = [("fluidsynth", "/usr/share/sounds/sf2/FluidR3_GM.sf2"), ("fluidsynth", "/usr/share/sounds/sf2/TimGM6mb.sf2"),
                       ("timidity", "/etc/timidity/freepats.cfg")]
RENDERERS["slow"] = RENDERERS["threes"]
RENDERERS["fresh"] = [("fluidsynth", "/usr/share/sounds/sf2/OPL-3_FM_128M.sf2"), ("additive", "reverb")]


def render(mid, wav, renderer, seconds):
    program, data = renderer
    raw = wav + ".raw.wav"
    if program == "additive":  # our own harmonics, played in a room
        dry = wav + ".dry.wav"
        command = ["/usr/bin/python3", os.path.join(HERE, "additive_synth.py"), mid, dry, str(seconds + 1.0)]
        subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run(["sox", dry, raw, "reverb", "45", "50", "80"], check=True, stderr=subprocess.DEVNULL)
        os.remove(dry)
        command = None
    elif program == "fluidsynth":
        command = ["fluidsynth", "-ni", "-q", "-g", "0.6", "-r", "44100", "-F", raw, data, mid]
    else:
        command = ["timidity", "-c", data, "-Ow", "-o", raw, "-s", "44100", mid]
    if command:
        subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    subprocess.run(["sox", "-R", raw, "-r", str(RATE), "-c", "1", "-b", "16", wav, "trim", "0", str(seconds), "gain", "-n", "-3"],
                   check=True, stderr=subprocess.DEVNULL)
    os.remove(raw)


def compound(numerator, denominator):
    return denominator >= 8 and numerator > 3 and numerator % 3 == 0


def truth_of(path, until, pickup_ticks=0, beat_ticks=None, meter=None):
    """Beats and downbeats of a MIDI file from its time signatures (each starts a bar), or, for files whose
    signatures do not measure their ticks (MMA's), from a beat of `beat_ticks` and the meter given. A pickup
    of `pickup_ticks` (an ABC tune's anacrusis, which abc2midi writes without a signature of its own) moves
    the bars."""
    midi = mido.MidiFile(path)
    division = midi.ticks_per_beat
    seconds = beat_corpus.tick_clock(midi)
    by_tick = {}
    for tick, numerator, denominator in beat_corpus.conductor_events(midi)[1]:
        by_tick[tick] = (tick, numerator, denominator)  # of several at one tick (one a track) the last
    meters = sorted(by_tick.values())
    if not meters or meters[0][0] > 0:
        meters = [(0, 4, 4)] + meters
    if meter is not None:
        meters = [(0, meter[0], meter[1])]
    # A first signature shorter than a bar of the next is a pickup bar of its own.
    if len(meters) >= 2 and meters[1][0] < meters[1][1] * 4 * division / meters[1][2]:
        pickup_ticks = meters[1][0]
        meters = [(0, meters[1][1], meters[1][2])] + meters[2:]
    beats, downbeats, spans = [], [], []
    for i, (start, numerator, denominator) in enumerate(meters):
        end = meters[i + 1][0] if i + 1 < len(meters) else math.inf
        step = beat_ticks or (3 if compound(numerator, denominator) else 1) * 4 * division / denominator
        per_bar = numerator // 3 if compound(numerator, denominator) else numerator
        first = start + (pickup_ticks if i == 0 else 0)
        # The pickup's beats, counted back from the first bar line.
        tick = first - step * math.floor(pickup_ticks / step + 1e-9) if i == 0 else first
        k = 0
        while tick < end - 1e-6:
            t = seconds(tick)
            if t > until:
                break
            beats.append(t)
            if tick >= first - 1e-6 and (k % per_bar == 0):
                downbeats.append(t)
            if tick >= first - 1e-6:
                k += 1
            tick += step
        spans.append((seconds(start), min(until, seconds(end) if end != math.inf else until), f"{numerator}/{denominator}"))
    main = max(spans, key=lambda s: s[1] - s[0])[2] if spans else "4/4"
    changes = [s[2] for s in spans if s[1] - s[0] > 0]
    return sorted(set(round(b, 6) for b in beats)), sorted(set(round(b, 6) for b in downbeats)), main, changes


def abc_pickup_units(body):
    """The length of an ABC tune's notes before its first bar line, in units of L (0 when the tune starts on
    a bar line). Chords in quotes, decorations and grace notes are skipped."""
    text = re.sub(r'"[^"]*"|![^!]*!|\{[^}]*\}|%[^\n]*', "", body)
    text = text.lstrip()
    text = re.sub(r"^(\|:|\|\||\[\||\|)", "", text).lstrip()
    units, i, broken = 0.0, 0, 0
    note = re.compile(r"(\^\^|__|\^|_|=)?([A-Ga-gzx])([,']*)(\d*)(/*)(\d*)")
    while i < len(text):
        c = text[i]
        if c in "|:[]" and text[i:i + 2] not in ("[K", "[M", "[L"):
            if c == "[" and i + 1 < len(text) and text[i + 1] not in "|":
                # a chord [CEG]: its first note's length counts
                j = text.index("]", i)
                m = note.match(text, i + 1)
                if m:
                    units += note_length(m)
                i = j + 1
                continue
            break
        m = note.match(text, i)
        if m and m.group(2):
            length = note_length(m)
            if broken:
                length *= broken
                broken = 0
            units += length
            i = m.end()
            continue
        if c in "<>":
            # the broken rhythm moves half of a note to its neighbour: the pair's total is unchanged
            i += 1
            continue
        i += 1
    return units


def note_length(m):
    number = int(m.group(4)) if m.group(4) else 1
    slashes = len(m.group(5))
    denominator = int(m.group(6)) if m.group(6) else (2 ** slashes if slashes else 1)
    return number / denominator


def abc_tunes(path):
    """(name, tune text, meter, unit, pickup in units) of every tune of an ABC file with one meter."""
    text = open(path, encoding="latin-1").read()
    tunes = []
    for block in re.split(r"\n(?=X:)", text):
        if not block.startswith("X:"):
            continue
        meters = re.findall(r"^M:\s*(\S+)", block, re.M)
        units = re.findall(r"^L:\s*(\d+)/(\d+)", block, re.M)
        if not meters or len(set(meters)) != 1 or "[M:" in block:
            continue
        meter = {"C": "4/4", "C|": "2/2"}.get(meters[0], meters[0])
        if not re.fullmatch(r"\d+/\d+", meter):
            continue
        num, den = map(int, meter.split("/"))
        unit = (int(units[0][0]) / int(units[0][1])) if units else (1 / 16 if num / den < 0.75 else 1 / 8)
        head, _, body = block.partition("\nK:")
        body = body.partition("\n")[2]
        body = "\n".join(line for line in body.splitlines() if not re.match(r"^[A-Za-z]:|^%", line))
        number = re.match(r"X:\s*(\d+)", block).group(1)
        tunes.append((f"{os.path.splitext(os.path.basename(path))[0]}-{number}", block, (num, den), unit,
                      abc_pickup_units(body)))
    return tunes


MMA_GROOVES = [  # groove, meter a score writes, tempo range (beats a minute at the groove's beat)
    ("Waltz", (3, 4), (100, 170)), ("JazzWaltz", (3, 4), (110, 180)), ("CountryWaltz", (3, 4), (90, 150)),
    ("VieneseWaltz", (3, 4), (150, 190)), ("68March", (6, 8), (90, 120)), ("Ballad68", (6, 8), (50, 75)),
    ("68Swing", (6, 8), (70, 110)), ("Arpeggio68", (6, 8), (55, 90)), ("Blues128", (12, 8), (50, 80)),
    ("Ballad128", (12, 8), (50, 75)), ("Swing", (4, 4), (100, 180)), ("BossaNova", (4, 4), (110, 150)),
    ("Rhumba", (4, 4), (100, 140)), ("Foxtrot", (4, 4), (110, 150)), ("Folk", (4, 4), (80, 130)),
    ("SlowBolero", (4, 4), (60, 90)), ("PopBallad", (4, 4), (60, 90)), ("Polka", (4, 4), (100, 140)),
    ("March", (4, 4), (100, 130)), ("SoftRock", (4, 4), (80, 120)), ("Tango", (4, 4), (100, 130)),
    ("Hymn", (4, 4), (60, 90)),
]


def mma_song(groove, meter, tempo_range, path, rng):
    chords = ["C", "Am", "F", "G7", "Dm", "Em", "G", "C7", "E7", "A7", "D7", "Fm"]
    tempo = rng.randint(*tempo_range)
    per_bar = meter[0] // 3 if compound(*meter) else meter[0]
    bars = max(8, int(EXCERPT / (per_bar * 60.0 / tempo)) + 2)
    lines = [f"Tempo {tempo}", f"Groove {groove}"]
    for b in range(bars):
        lines.append(f"{b + 1} {rng.choice(chords)}")
    source = path + ".mma"
    with open(source, "w") as f:
        f.write("\n".join(lines) + "\n")
    subprocess.run(["mma", source, "-f", path], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def made_piece(name, path, rng, meter, tempo, pickup_beats, style, bars, rubato=0.0, change=None):
    """A piece of our own: bass, chords and a melody in the meter, a pickup of whole beats, a tempo that
    drifts by `rubato` (a share of the tempo, slowly), a change of meter half way when asked."""
    division = 480
    events = []
    numerator, denominator = meter

    def beat_of(m):
        return int((3 if compound(*m) else 1) * 4 * division / m[1])

    def bar_of(m):
        return int(m[0] * 4 * division / m[1])

    start = 0
    if pickup_beats:
        unit = 4 * division // denominator
        events.append((0, 0, mido.MetaMessage("time_signature", numerator=pickup_beats * beat_of(meter) // unit,
                                                denominator=denominator)))
        start = pickup_beats * beat_of(meter)
    layout = []  # (bar start tick, meter)
    tick = start
    for b in range(bars):
        m = change if change and b >= bars // 2 else meter
        if b == 0 or (change and b == bars // 2):
            events.append((tick, 0, mido.MetaMessage("time_signature", numerator=m[0], denominator=m[1])))
        layout.append((tick, m))
        tick += bar_of(m)
    end_tick = tick
    # The tempo: steady or drifting, an event a beat.
    beat0 = beat_of(meter)
    t, k = 0, 0
    while t < end_tick:
        drift = 1.0 + rubato * math.sin(2 * math.pi * k / 23.0) + rubato * 0.5 * math.sin(2 * math.pi * k / 7.3)
        qpm = tempo * (beat0 / division) * drift
        events.append((t, 0, mido.MetaMessage("set_tempo", tempo=int(round(60e6 / qpm)))))
        t += beat0
        k += 1
    programs = {"dance": (0, 33), "chorale": (48, 42), "guitar": (24, 32), "organ": (19, 19), "melody": (73, 73)}[style]
    events.append((0, 0, mido.Message("program_change", channel=0, program=programs[0])))
    events.append((0, 0, mido.Message("program_change", channel=1, program=programs[1])))

    def note(at, length, key, velocity, channel):
        events.append((at, 2, mido.Message("note_on", channel=channel, note=key, velocity=velocity)))
        events.append((at + max(10, length), 1, mido.Message("note_off", channel=channel, note=key, velocity=0)))

    roots = [48, 53, 55, 50, 45, 52, 43, 47]
    scale = [0, 2, 4, 5, 7, 9, 11, 12, 14]
    for i in range(pickup_beats):
        note(i * beat0, beat0 - 20, 67 + scale[rng.randrange(6)], 75, 0)
    for b, (bar_start, m) in enumerate(layout):
        beat = beat_of(m)
        per_bar = bar_of(m) // beat
        root = roots[(b // (1 if style == "chorale" else 2)) % len(roots)]
        sub = 3 if compound(*m) else 2
        if style == "chorale":
            # Held chords changing every bar, a melody note a beat.
            for interval in (-12, 0, 4, 7):
                note(bar_start, bar_of(m) - 30, root + interval, 70, 1)
            for k in range(per_bar):
                note(bar_start + k * beat, beat - 30, 67 + scale[rng.randrange(7)], 65 + (10 if k == 0 else 0), 0)
            continue
        if style == "melody":
            for k in range(per_bar):
                pattern = rng.choice([[1], [1, 1], [2, 1] if sub == 3 else [1, 1], [1] * sub])
                total = sum(pattern)
                at = bar_start + k * beat
                for p in pattern:
                    length = beat * p // total
                    note(at, length - 15, 64 + scale[rng.randrange(len(scale))], 90 if at == bar_start else 70, 0)
                    at += length
            continue
        note(bar_start, beat * min(2, per_bar) - 20, root - 12, 100, 1)
        if per_bar >= 3:
            note(bar_start + (per_bar // 2 if per_bar % 2 == 0 else 2) * beat, beat - 20, root - 5, 80, 1)
        for k in range(per_bar):
            if k > 0 or style == "guitar":
                for interval in (0, 4, 7):
                    note(bar_start + k * beat + (beat // sub if style == "guitar" and sub == 2 else 0), beat // 2,
                         root + interval, 55, 0)
            for s in range(sub):
                if rng.random() < 0.6:
                    note(bar_start + k * beat + s * beat // sub, beat // sub - 10, 72 + scale[rng.randrange(len(scale))],
                         78 + (12 if s == 0 else 0), 0)
    beat_corpus.save_events(events, division, path)


MADE = [  # name, meter, beats a minute (at the written beat), pickup beats, style, bars, rubato, change
    ("march24", (2, 4), 112, 1, "dance", 28, 0.0, None),
    ("waltz", (3, 4), 150, 1, "dance", 28, 0.0, None),
    ("waltz-slow", (3, 4), 84, 0, "guitar", 16, 0.03, None),
    ("reel", (4, 4), 104, 0, "dance", 16, 0.0, None),
    ("cut", (2, 2), 80, 1, "dance", 20, 0.0, None),
    ("jig", (6, 8), 116, 1, "dance", 28, 0.0, None),
    ("slipjig", (9, 8), 100, 0, "dance", 16, 0.0, None),
    ("twelve", (12, 8), 56, 0, "guitar", 10, 0.0, None),
    ("largo", (4, 4), 44, 0, "chorale", 6, 0.04, None),
    ("grave", (3, 4), 36, 1, "chorale", 6, 0.03, None),
    ("air", (4, 4), 66, 2, "melody", 10, 0.05, None),
    ("change", (4, 4), 120, 0, "dance", 16, 0.0, (3, 4)),
    ("hornpipe", (4, 4), 90, 1, "melody", 12, 0.0, None),
    ("lullaby", (6, 8), 48, 1, "guitar", 10, 0.04, None),
]


def groove_piece(path, rng, meter, tempo, style, bars):
    """A band's groove of our own: drums (channel 10), bass and comping chords, and a sparse melody, with a
    little human looseness in time and force. Styles: "shuffle" (4/4, swung eighths: a boogie bass of
    long-short pairs, chords on the backbeat), "compound" (6/8 or 12/8: a quarter-eighth bass, chords on the
    off eighths), "waltz" (oom-pah-pah), "viennese" (a fast waltz whose second beat comes early), "tresillo"
    (4/4, a bass of 3+3+2 eighths under a son clave and an off-beat piano), "march" (2/2, bass and bass drum
    on the half notes, chords between, a snare in eighths)."""
    division = 480
    events = []
    beat = int((3 if compound(*meter) else 1) * 4 * division / meter[1])
    bar = int(meter[0] * 4 * division / meter[1])
    per_bar = bar // beat
    events.append((0, 0, mido.MetaMessage("time_signature", numerator=meter[0], denominator=meter[1])))
    events.append((0, 0, mido.MetaMessage("set_tempo", tempo=int(round(60e6 / (tempo * beat / division))))))
    programs = {"shuffle": (4, 33, 65), "compound": (0, 32, 73), "waltz": (0, 32, 40), "viennese": (48, 43, 40),
                "tresillo": (0, 32, 56), "march": (61, 58, 56)}[style]
    for channel, program in enumerate(programs):
        events.append((0, 0, mido.Message("program_change", channel=channel, program=program)))

    def note(at, length, key, velocity, channel, loose=12):
        at = max(0, at + rng.randint(-loose, loose))
        velocity = max(1, min(127, velocity + rng.randint(-8, 8)))
        events.append((at, 2, mido.Message("note_on", channel=channel, note=key, velocity=velocity)))
        events.append((at + max(10, length), 1, mido.Message("note_off", channel=channel, note=key, velocity=0)))

    def drum(at, key, velocity):
        note(at, 60, key, velocity, 9, loose=6)

    def chord(at, length, root, velocity):
        for interval in (12, 16, 19):
            note(at, length, root + interval, velocity, 0)

    progression = [48, 45, 53, 55, 50, 43, 52, 48]
    scale = [0, 2, 4, 7, 9, 12, 14, 16]
    swing = beat * 2 // 3
    eighth = beat // 3 if compound(*meter) else beat // 2
    for b in range(bars):
        start = b * bar
        root = progression[(b // 2 if style in ("waltz", "viennese") else b) % len(progression)] - 12
        if style == "shuffle":
            walk = [0, 4, 7, 9, 10, 9, 7, 4]
            for k in range(per_bar):
                drum(start + k * beat, 42, 70)
                drum(start + k * beat + swing, 42, 50)
                drum(start + k * beat, 36 if k % 2 == 0 else 38, 95 if k % 2 == 0 else 90)
                note(start + k * beat, swing - 20, root + walk[2 * k], 95, 1)
                note(start + k * beat + swing, beat - swing - 20, root + walk[2 * k + 1], 75, 1)
                if k % 2 == 1:
                    chord(start + k * beat, beat // 2, root, 70)
            if rng.random() < 0.3:
                chord(start + 3 * beat + swing, beat // 2, root, 65)
        elif style == "compound":
            for k in range(per_bar):
                at = start + k * beat
                for e in range(3):
                    drum(at + e * eighth, 42, 75 if e == 0 else 50)
                drum(at, 36 if k % 2 == 0 else 38, 95 if k % 2 == 0 else 85)
                note(at, 2 * eighth - 20, root + (0 if k % 2 == 0 else 7), 95, 1)
                note(at + 2 * eighth, eighth - 20, root + (7 if k % 2 == 0 else 12), 70, 1)
                chord(at + eighth, eighth - 20, root, 55)
                chord(at + 2 * eighth, eighth - 20, root, 55)
        elif style in ("waltz", "viennese"):
            early = beat // 5 if style == "viennese" else 0  # Vienna's players take it up to a fifth early
            note(start, beat - 20, root + (0 if b % 2 == 0 else 7), 100, 1)
            chord(start + beat - early, beat // 2, root, 65)
            chord(start + 2 * beat, beat // 2, root, 60)
            drum(start, 36, 85)
            drum(start + beat - early, 42, 55)
            drum(start + 2 * beat, 42, 50)
        elif style == "tresillo":
            for e, interval in ((0, 0), (3, 7), (6, 12)):
                note(start + e * eighth, 3 * eighth - 40 if e < 6 else 2 * eighth - 40, root + interval, 95, 1)
            clave = (0, 3, 6) if b % 2 == 0 else (2, 4)
            for e in clave:
                drum(start + e * eighth, 75, 90)
            for e in range(8):
                drum(start + e * eighth, 42, 70 if e % 2 == 0 else 45)
            drum(start, 36, 90)
            drum(start + 2 * beat, 36, 80)
            for e in (1, 3, 4, 6):
                chord(start + e * eighth, eighth - 20, root, 60)
        elif style == "march":
            quarter = beat // 2
            for k in range(per_bar):
                at = start + k * beat
                note(at, quarter - 20, root + (0 if k == 0 else 7), 100, 1)
                drum(at, 36, 95)
                chord(at + quarter, quarter - 30, root, 65)
                for e in range(4):
                    drum(at + e * (quarter // 2), 38, 80 if e == 0 else 50)
            drum(start, 49, 80)
        # A melody now and then: whole beats and their halves (thirds in compound meters), first beats louder.
        if rng.random() < 0.7:
            for k in range(per_bar):
                if rng.random() < 0.35:
                    continue
                split = rng.choice([1, 1, 2] if style != "compound" else [1, 3])
                step = beat // split if style != "shuffle" or split == 1 else swing
                for s in range(split):
                    at = start + k * beat + (s * step if style != "shuffle" else (0 if s == 0 else swing))
                    length = (beat // split) if style != "shuffle" else (swing if s == 0 else beat - swing)
                    note(at, length - 20, 72 + scale[rng.randrange(len(scale))], 85 if k == 0 else 72, 2)
    beat_corpus.save_events(events, division, path)


GROOVES = [  # name, meter, beats a minute (at the written beat), style
    ("shuffle-slow", (4, 4), 92, "shuffle"), ("shuffle-fast", (4, 4), 132, "shuffle"),
    ("groove68-slow", (6, 8), 62, "compound"), ("groove68", (6, 8), 88, "compound"),
    ("groove128-slow", (12, 8), 50, "compound"), ("groove128", (12, 8), 68, "compound"),
    ("oompah-waltz", (3, 4), 108, "waltz"), ("oompah-waltz-fast", (3, 4), 144, "waltz"),
    ("viennese", (3, 4), 172, "viennese"), ("viennese-fast", (3, 4), 192, "viennese"),
    ("tresillo", (4, 4), 98, "tresillo"), ("tresillo-fast", (4, 4), 120, "tresillo"),
    ("march22", (2, 2), 60, "march"), ("march22-fast", (2, 2), 72, "march"),
]


def make(outdir, only=None):
    os.makedirs(outdir, exist_ok=True)
    work = tempfile.mkdtemp()
    jobs = []  # (item, half, family, midi path, truth arguments)

    def add(item, half, family, mid, **truth):
        jobs.append((item, half, family, mid, truth))

    for index, source in enumerate(sorted(glob.glob("/usr/share/games/openttd/baseset/openmsx/*.mid"))[::2]):
        stem = "openmsx-" + os.path.splitext(os.path.basename(source))[0][:20]
        add(stem, "tune", "openmsx", source)
        stripped = os.path.join(work, stem + "-nodrums.mid")
        beat_corpus.without_drums(source, stripped)
        add(stem + "-nodrums", "tune", "openmsx", stripped)
    for path in sorted(glob.glob("/usr/share/doc/abcmidi/examples/*.abc")):
        for name, block, meter, unit, pickup in abc_tunes(path):
            mid = os.path.join(work, name + ".mid")
            with open(mid + ".abc", "w", encoding="latin-1") as f:
                f.write(block)
            subprocess.run(["abc2midi", mid + ".abc", "-o", mid], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            if os.path.exists(mid) and pickup * unit * 4 < meter[0] * 4 / meter[1]:
                add("abc-" + name, "tune", "abc", mid, pickup_quarters=pickup * unit * 4)
    rng = random.Random("made")
    for name, meter, bpm, pickup, style, bars, rubato, change in MADE:
        mid = os.path.join(work, "made-" + name + ".mid")
        made_piece(name, mid, rng, meter, bpm, pickup, style, bars, rubato, change)
        add("made-" + name, "tune", "made", mid)
    rng = random.Random("grooves")
    for name, meter, bpm, style in GROOVES:
        mid = os.path.join(work, "made-" + name + ".mid")
        per_bar = meter[0] // 3 if compound(*meter) else meter[0]
        groove_piece(mid, rng, meter, bpm, style, int(EXCERPT / (per_bar * 60.0 / bpm)) + 2)
        add("made-" + name, "tune", "made", mid)

    for source in sorted(glob.glob("/usr/share/games/planetblupi/music/*.mid") + glob.glob("/usr/share/planetblupi/music/*.mid")):
        add("blupi-" + os.path.splitext(os.path.basename(source))[0], "held-out", "blupi", source)
    rng = random.Random("mma")
    for groove, meter, tempos in MMA_GROOVES:
        mid = os.path.join(work, "mma-" + groove + ".mid")
        mma_song(groove, meter, tempos, mid, rng)
        add("mma-" + groove, "held-out", "mma", mid, meter=meter, beat_ticks=mido.MidiFile(mid).ticks_per_beat)
    for score in sorted(glob.glob("/usr/share/mscore3*/demos/*.msc[xz]")):
        mid = os.path.join(work, "musescore-" + os.path.splitext(os.path.basename(score))[0] + ".mid")
        subprocess.run(["mscore3", "-o", mid, score], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
        if os.path.exists(mid):
            add(os.path.basename(mid)[:-4], "held-out", "musescore", mid)
    for path in sorted(glob.glob("/usr/share/doc/abcm2ps/examples/*.abc")):
        for name, block, meter, unit, pickup in abc_tunes(path):
            mid = os.path.join(work, name + ".mid")
            with open(mid + ".abc", "w", encoding="latin-1") as f:
                f.write(block)
            subprocess.run(["abc2midi", mid + ".abc", "-o", mid], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            # Tunes only: the examples of notation (scales, tuplets) have no bars to speak of.
            if os.path.exists(mid) and beat_corpus.last_note_end(mid) > 8 and pickup * unit * 4 < meter[0] * 4 / meter[1]:
                add("abcm2ps-" + name, "held-out", "abc", mid, pickup_quarters=pickup * unit * 4)

    render_jobs(outdir, jobs, only)


def make_training(outdir):
    """More material from the tuning half's sources and renderers alone, for fitting the tracker's weights:
    openmsx's other files (with and without drums), the made pieces at 0.8 and 1.25 of their tempi (the faster
    with the other pickup) and the grooves at 0.85 and 1.15 of theirs, with seeds of their own."""
    os.makedirs(outdir, exist_ok=True)
    work = tempfile.mkdtemp()
    jobs = []
    for source in sorted(glob.glob("/usr/share/games/openttd/baseset/openmsx/*.mid"))[1::2]:
        stem = "openmsx-" + os.path.splitext(os.path.basename(source))[0][:20]
        jobs.append((stem, "train", "openmsx", source, {}))
        stripped = os.path.join(work, stem + "-nodrums.mid")
        beat_corpus.without_drums(source, stripped)
        jobs.append((stem + "-nodrums", "train", "openmsx", stripped, {}))
    rng = random.Random("train-made")
    for name, meter, bpm, pickup, style, bars, rubato, change in MADE:
        for factor in (0.8, 1.25):
            mid = os.path.join(work, f"made-{name}-x{factor}.mid")
            made_piece(name, mid, rng, meter, bpm * factor, (pickup + 1) % 2 if factor > 1 else pickup, style,
                       max(4, int(round(bars * factor))), rubato, change)
            jobs.append((f"made-{name}-x{factor}", "train", "made", mid, {}))
    rng = random.Random("train-grooves")
    for name, meter, bpm, style in GROOVES:
        for factor in (0.85, 1.15):
            mid = os.path.join(work, f"made-{name}-x{factor}.mid")
            per_bar = meter[0] // 3 if compound(*meter) else meter[0]
            groove_piece(mid, rng, meter, bpm * factor, style, int(EXCERPT / (per_bar * 60.0 / (bpm * factor))) + 2)
            jobs.append((f"made-{name}-x{factor}", "train", "made", mid, {}))
    render_jobs(outdir, jobs)


FRESH_METERS = {(2, 4), (3, 4), (4, 4), (6, 8), (9, 8), (12, 8), (2, 2)}


def wad_music(path, outdir):
    """The music lumps of a WAD file that are MIDI files (a MUS lump has no time signature), saved as
    OUTDIR/<wad>-<lump>.mid; their paths."""
    data = open(path, "rb").read()
    count, directory = struct.unpack("<ii", data[4:12])
    stem = os.path.splitext(os.path.basename(path))[0]
    found, seen = [], set()
    for i in range(count):
        at, size, name = struct.unpack("<ii8s", data[directory + 16 * i:directory + 16 * i + 16])
        name = name.rstrip(b"\0").decode("latin-1")
        lump = data[at:at + size]
        if not name.startswith("D_") or lump[:4] != b"MThd" or lump in seen:
            continue
        seen.add(lump)  # a lump stored twice under two names is one piece
        target = os.path.join(outdir, f"{stem}-{name[2:].lower()}.mid")
        with open(target, "wb") as f:
            f.write(lump)
        found.append(target)
    return found


def written_grid(path, pickup_ticks=0, until=EXCERPT):
    """What the MIDI file itself says of its bars, over its first `until` seconds: its one time signature (None
    where it has none or several), the share of its notes' starts on the written grid (sixteenths, or triplet
    eighths, of the quarter, from the first bar line after the pickup), the share of its bars with a start
    on the bar line against the most such share of any other beat of the bar, and whether its low notes (bass
    notes under E3 and bass drums) start on the bar line at least as often as on any other beat (true where
    it has none on beats)."""
    midi = mido.MidiFile(path)
    division = midi.ticks_per_beat
    signatures = {(n, d) for _, n, d in beat_corpus.conductor_events(midi)[1]}
    seconds = beat_corpus.tick_clock(midi)
    starts, low = [], []
    for track in midi.tracks:
        tick = 0
        for message in track:
            tick += message.time
            if message.type == "note_on" and message.velocity > 0 and seconds(tick) < until:
                starts.append(tick - pickup_ticks)
                if message.note in (35, 36) if message.channel == 9 else message.note < 52:
                    low.append(tick - pickup_ticks)
    if len(signatures) != 1 or not starts:
        return None, 0.0, 0.0, 0.0, False
    numerator, denominator = next(iter(signatures))
    slack = division / 48.0

    def on(tick, step):
        return abs(tick - step * round(tick / step)) <= slack
    grid = numpy.mean([on(t, division / 4) or on(t, division / 6) for t in starts])
    beat = (3 if compound(numerator, denominator) else 1) * 4 * division / denominator
    bar = numerator * 4 * division / denominator
    per_bar = int(round(bar / beat))
    hits = collections.defaultdict(set)
    for t in starts:
        if t >= -slack and on(t, beat):
            hits[int(round((t % bar) / beat)) % per_bar].add(int((t + slack) // bar))
    bars = max(1, len(set().union(*hits.values())) if hits else 1)
    shares = [len(hits[k]) / bars for k in range(per_bar)]
    low_counts = collections.Counter(int(round((t % bar) / beat)) % per_bar for t in low if t >= -slack and on(t, beat))
    low_on_line = all(low_counts[0] >= low_counts[k] for k in range(1, per_bar))
    return f"{numerator}/{denominator}", float(grid), shares[0], max(shares[1:], default=0.0), low_on_line


def make_fresh(outdir, only=None):
    """A held-out half made from sources and renderers no other half has used (half "fresh"): freedoom's
    music (the WAD files' MIDI lumps with one time signature of the issue's meters whose starts lie on its
    grid and whose bar lines are sounded, and by the low notes, at least as often as any other beat) and dance
    forms written as
    LilyPond scores (dance_forms.py: pickups through `\\partial`), played by fluidsynth with the OPL3 FM
    bank and by our additive synthesizer in a room, in turn. Prints what each file's MIDI says of its grid."""
    os.makedirs(outdir, exist_ok=True)
    work = tempfile.mkdtemp()
    jobs = []
    for wad in sorted(glob.glob("/usr/share/games/doom/freedoom*.wad")):
        for mid in wad_music(wad, work):
            meter, grid, line, other, low = written_grid(mid)
            keep = meter is not None and tuple(map(int, meter.split("/"))) in FRESH_METERS and grid >= 0.95 and \
                line >= max(0.75, other) and low
            print(f"{os.path.basename(mid):28} {meter or '-':5} grid {grid:.2f} bar line {line:.2f} other {other:.2f}"
                  f" low {'on' if low else 'off'} the line, {'kept' if keep else 'left'}")
            if keep:
                jobs.append((os.path.basename(mid)[:-4], "fresh", "freedoom", mid, {}))
    sys.path.insert(0, HERE)
    import dance_forms  # noqa: E402
    for name, mid, meter, tempo, pickup_quarters in dance_forms.all_forms(work):
        division = mido.MidiFile(mid).ticks_per_beat
        found, grid, line, other, low = written_grid(mid, int(round(pickup_quarters * division)))
        print(f"{name:28} {found or '-':5} grid {grid:.2f} bar line {line:.2f} other {other:.2f} low "
              f"{'on' if low else 'off'} the line, at {tempo}, pickup {pickup_quarters} quarters")
        if found != f"{meter[0]}/{meter[1]}" or grid < 1.0 or line < 1.0 or not low:
            raise RuntimeError(f"{name}: its MIDI file is not the score written")
        jobs.append((f"dance-{name}", "fresh", "dance", mid, {"pickup_quarters": pickup_quarters}))
    render_jobs(outdir, jobs, only)


def make_written_set(outdir, module, half, kind, only=None):
    """A seen set of pieces written here (`module`'s all_pieces), each played by every renderer of `half` in
    turn and named by it: items "<kind>-<piece>-<renderer>"."""
    os.makedirs(outdir, exist_ok=True)
    work = tempfile.mkdtemp()
    sys.path.insert(0, HERE)
    forms = importlib.import_module(module)
    jobs = []
    for name, mid in forms.all_pieces(work):
        for renderer in RENDERERS[half]:
            tag = {"FluidR3_GM.sf2": "fr3", "TimGM6mb.sf2": "tgm", "freepats.cfg": "tim"}[os.path.basename(renderer[1])]
            jobs.append((f"{kind}-{name}-{tag}", half, kind, mid, {}))
    render_jobs(outdir, jobs, only)


def make_threes(outdir, only=None):
    """Seen material for music in three (half "threes", tuned on like the tuning half): three_forms.py's quick
    3/4 and slow compound pieces."""
    make_written_set(outdir, "three_forms", "threes", "three", only)


def make_slow(outdir, only=None):
    """Seen material for slow music (half "slow", tuned on like the tuning half): slow_forms.py's slow pieces in
    simple and compound time."""
    make_written_set(outdir, "slow_forms", "slow", "slow", only)


def render_jobs(outdir, jobs, only=None):
    """Renders each job (item, half, family, MIDI file, truth arguments) with its half's renderers in turn and
    writes its truth."""
    counters = collections.Counter()
    made = 0
    for item, half, family, mid, truth in jobs:
        renderer = RENDERERS[half][counters[half] % len(RENDERERS[half])]
        counters[half] += 1
        if only and not re.search(only, item):
            continue
        seconds = min(EXCERPT, beat_corpus.last_note_end(mid) + 0.5)
        if seconds < 6:
            continue
        wav = os.path.join(outdir, item + ".wav")
        try:
            render(mid, wav, renderer, seconds)
        except subprocess.CalledProcessError:
            continue
        division = mido.MidiFile(mid).ticks_per_beat
        pickup_ticks = int(round(truth.get("pickup_quarters", 0) * division))
        beats, downbeats, meter, changes = truth_of(mid, seconds - 0.05, pickup_ticks, truth.get("beat_ticks"),
                                                    truth.get("meter"))
        record = {"half": half, "family": family, "renderer": os.path.basename(renderer[1]) + "/" + renderer[0],
                  "beats": beats, "downbeats": downbeats, "meter": meter, "meters": changes}
        with open(os.path.join(outdir, item + ".truth"), "w") as f:
            json.dump(record, f)
        made += 1
    print(f"{made} items in {outdir}")


def run_cpu(command, **kw):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    result = subprocess.run(command, capture_output=True, text=True, **kw)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return result, (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)


def written_meter(path):
    """The meter of the longest stretch of a MIDI file's time signatures (a pickup's own signature is short)."""
    midi = mido.MidiFile(path)
    meters = sorted(beat_corpus.conductor_events(midi)[1])
    if not meters:
        return "4/4"
    ends = [m[0] for m in meters[1:]] + [meters[-1][0] + 10 ** 9]
    best = max(zip(meters, ends), key=lambda p: p[1] - p[0][0])
    return f"{best[0][1]}/{best[0][2]}"


def period(beats):
    steps = numpy.diff(beats)
    return float(numpy.median(steps)) if len(steps) else 0.0


def scores(reference, downbeats, estimated, estimated_downbeats):
    ref = mir_eval.beat.trim_beats(numpy.array(reference))
    est = mir_eval.beat.trim_beats(numpy.array(estimated)) if len(estimated) else numpy.array([])
    f = mir_eval.beat.f_measure(ref, est)
    amlt = mir_eval.beat.continuity(ref, est)[3] if len(est) > 1 else 0.0
    down_f = None
    if estimated_downbeats is not None:
        down_ref = numpy.array(downbeats)
        down_ref = down_ref[down_ref >= 5.0] if len(down_ref[down_ref >= 5.0]) >= 2 else down_ref
        est_down = numpy.array(estimated_downbeats)
        est_down = est_down[est_down >= 5.0] if len(down_ref) and down_ref[0] >= 5.0 else est_down
        down_f = mir_eval.beat.f_measure(down_ref, est_down, f_measure_threshold=0.07)
    octave = None
    if len(est) > 2:
        ratio = period(est) / period(ref)
        octave = abs(math.log(ratio)) < math.log(1.08)
    return f, amlt, down_f, octave


def ours(transcribe, wav, tmp):
    out, beats_file = os.path.join(tmp, "out.mid"), os.path.join(tmp, "out.beats")
    result, cpu = run_cpu([transcribe, wav, out, "--method", "6", "--set", "apNetBeats=1", "--beats", beats_file])
    if result.returncode != 0:
        raise RuntimeError(result.stderr)
    rows = [line.split() for line in open(beats_file).read().splitlines() if line.strip()]
    beats = [float(r[0]) for r in rows]
    downbeats = [float(r[0]) for r in rows if r[2] == "1" and r[1] != "0"]
    return beats, downbeats, written_meter(out) if beats else None, cpu, out


def essentia(folder, wav, tmp):
    wide = os.path.join(tmp, "44k.wav")
    subprocess.run(["sox", wav, "-r", "44100", wide], check=True)
    result, cpu = run_cpu(["node", os.path.join(HERE, "essentia_beats.js"), wide], cwd=folder,
                          env=dict(os.environ, NODE_PATH=os.path.join(folder, "node_modules")))
    return [float(x) for x in result.stdout.split()], cpu


def table(outdir, transcribe, rz_beats=None, essentia_folder=None, only=None):
    items = sorted(os.path.splitext(os.path.basename(p))[0] for p in glob.glob(os.path.join(outdir, "*.truth")))
    if only:
        items = [i for i in items if re.search(only, i)]
    rows = []
    cpu = {"tracker": 0.0, "network": 0.0}
    print(f"{'item':34} {'half':8} {'meter':5} {'ours F':>6} {'AMLt':>5} {'dF':>5} {'m':>5} {'oct':>3} "
          f"{'aubio F':>7} {'AMLt':>5} {'ess F':>6} {'AMLt':>5} {'tempo':>6} {'bpm':>5}")
    for item in items:
        truth = json.load(open(os.path.join(outdir, item + ".truth")))
        wav = os.path.join(outdir, item + ".wav")
        with tempfile.TemporaryDirectory() as tmp:
            beats, downbeats, meter, network_cpu, out = ours(transcribe, wav, tmp)
            if rz_beats:
                result, _ = run_cpu([rz_beats, wav, "--notes", out])
                found = re.search(r"cpu ([0-9.]+)", result.stderr)
                cpu["tracker"] += float(found.group(1)) if found else 0.0
                cpu["network"] += network_cpu
            aubio_out, _ = run_cpu(["aubiotrack", "-i", wav])
            aubio = [float(x) for x in aubio_out.stdout.split()]
            ess = essentia(essentia_folder, wav, tmp)[0] if essentia_folder else []
        f, amlt, down_f, octave = scores(truth["beats"], truth["downbeats"], beats, downbeats)
        af, aamlt, _, _ = scores(truth["beats"], truth["downbeats"], aubio, None)
        ef, eamlt, _, _ = scores(truth["beats"], truth["downbeats"], ess, None) if essentia_folder else (0, 0, 0, 0)
        meter_right = meter == truth["meter"]
        slowest = 60.0 / max(period(truth["beats"]), 1e-9)
        rows.append({"item": item, "half": truth["half"], "family": truth["family"], "f": f, "amlt": amlt,
                     "down": down_f, "meter": meter_right, "octave": bool(octave), "none": not beats,
                     "needs": slowest >= 30, "af": af, "aamlt": aamlt, "ef": ef, "eamlt": eamlt})
        print(f"{item[:34]:34} {truth['half']:8} {truth['meter']:5} {f:6.3f} {amlt:5.3f} {down_f:5.3f} "
              f"{(meter or '-'):>5} {'y' if octave else 'n':>3} {af:7.3f} {aamlt:5.3f} {ef:6.3f} {eamlt:5.3f} "
              f"{octave_ratio(beats, truth['beats']):>6} {60.0 / max(period(truth['beats']), 1e-9):5.0f}", flush=True)
    print()
    print(f"{'half':14} {'n':>3} {'beat F':>6} {'AMLt':>5} {'down F':>6} {'meter':>5} {'octave':>6} {'no beat':>7} "
          f"{'aubio F':>7} {'AMLt':>5} {'ess. F':>6} {'AMLt':>5}")
    groups = [(half, (lambda h: lambda r: r["half"] == h)(half))
              for half in ("tune", "held-out", "fresh", "train", "threes", "slow")]
    groups += [(f"  {family}", (lambda fam: lambda r: r["family"] == fam)(family))
               for family in sorted({r["family"] for r in rows})]
    for name, chosen in groups:
        part = [r for r in rows if chosen(r)]
        if not part:
            continue

        def mean(key):
            return numpy.mean([float(r[key]) for r in part])
        missing = sum(1 for r in part if r["none"] and r["needs"])
        print(f"{name:14} {len(part):3d} {mean('f'):6.3f} {mean('amlt'):5.3f} {mean('down'):6.3f} {mean('meter'):5.2f} "
              f"{mean('octave'):6.2f} {missing:7d} {mean('af'):7.3f} {mean('aamlt'):5.3f} {mean('ef'):6.3f} {mean('eamlt'):5.3f}")
    if rz_beats and cpu["network"] > 0:
        print(f"CPU: the tracker {cpu['tracker']:.3f} s, the network run {cpu['network']:.3f} s "
              f"({100 * cpu['tracker'] / cpu['network']:.1f} %)")


def tune(outdir, transcribe, rz_beats, only=None, audio=False, half="tune", held=None):
    """The tracker alone on the tuning half, on the network's notes (made once and kept beside the items):
    the quick loop for turning its settings; with `audio`, on the audio alone (the road of the other methods,
    whose notes only say whether there is a pulse). `half` "held-out" measures that half the same way, once
    at the end of a change, never to tune on. With `held` (a folder) the notes are those a recognition's
    tracker reads, made once into that folder."""
    items = sorted(os.path.splitext(os.path.basename(p))[0] for p in glob.glob(os.path.join(outdir, "*.truth")))
    rows, confusion, failures = [], [], []
    for item in items:
        truth = json.load(open(os.path.join(outdir, item + ".truth")))
        if truth["half"] != half or (only and not re.search(only, item)):
            continue
        wav, notes = os.path.join(outdir, item + ".wav"), os.path.join(outdir, item + ".notes.mid")
        if held and not audio:
            notes = os.path.join(held, item + ".beat-notes")
            if not os.path.exists(notes):
                with tempfile.TemporaryDirectory() as tmp:
                    subprocess.run([transcribe, wav, os.path.join(tmp, "out.mid"), "--method", "6", "--set", "apNetBeats=1",
                                    "--beat-notes", notes], check=True, capture_output=True)
        elif not audio and not os.path.exists(notes):
            subprocess.run([transcribe, wav, notes, "--method", "6", "--set", "apNetBeats=0"], check=True, capture_output=True)
        given = [] if audio else ["--beat-notes" if held else "--notes", notes]
        result = subprocess.run([rz_beats, wav] + given, capture_output=True, text=True)
        lines = [line.split() for line in result.stdout.splitlines() if line.strip()]
        beats = [float(x[0]) for x in lines]
        downbeats = [float(x[0]) for x in lines if x[2] == "1" and x[1] != "0"]
        found = re.search(r"meter (\d+/\d+)", result.stderr)
        meter = found.group(1) if found and beats else None
        f, amlt, down_f, octave = scores(truth["beats"], truth["downbeats"], beats, downbeats)
        rows.append((f, amlt, down_f, meter == truth["meter"], bool(octave), not beats))
        ratio = octave_ratio(beats, truth["beats"])
        confusion.append((truth["meter"], meter or "-", ratio))
        offset = bar_offset(truth["beats"], truth["downbeats"], downbeats)
        if down_f < 0.8:
            failures.append((f >= 0.8 and bool(octave), meter == truth["meter"], offset))
        print(f"{item[:34]:34} {truth['meter']:5} {f:6.3f} {amlt:5.3f} {down_f:5.3f} {(meter or '-'):>5} {'y' if octave else 'n'} "
              f"{ratio:5} bar+{offset}")
    means = numpy.mean(numpy.array(rows, dtype=float), axis=0)
    print_confusion(confusion)
    print_failures(failures)
    print(f"{half} {len(rows)}: F {means[0]:.3f} AMLt {means[1]:.3f} down F {means[2]:.3f} meter {means[3]:.2f} "
          f"octave {means[4]:.2f} no beat {int(round(means[5] * len(rows)))}")


OCTAVES = [("x1", 1.0), ("x2", 2.0), ("x0.5", 0.5), ("x1.5", 1.5), ("x2/3", 2 / 3), ("x3", 3.0), ("x1/3", 1 / 3)]


def bar_offset(reference, downbeats, estimated_downbeats):
    """Where the found bar lines fall in the true bars: the most common count of true beats from the true bar
    line before each found downbeat to it ("0": on the bar line), "off" where most fall between beats."""
    beats, bars = numpy.array(reference), numpy.array(downbeats)
    counts = collections.Counter()
    for d in estimated_downbeats:
        i = int(numpy.argmin(numpy.abs(beats - d))) if len(beats) else 0
        if not len(beats) or abs(beats[i] - d) > 0.07:
            counts["off"] += 1
            continue
        before = bars[bars <= beats[i] + 1e-6]
        if len(before):
            counts[str(int(numpy.sum((beats >= before[-1] - 1e-6) & (beats < beats[i] - 1e-6))))] += 1
    return counts.most_common(1)[0][0] if counts else "-"


def print_failures(failures):
    """The pieces whose downbeats are wrong, by what went wrong first: the beat (F under 0.8 or the tempo
    octave), the meter, or, with both right, the bar's phase by so many beats."""
    groups = collections.Counter()
    for beat_right, meter_right, offset in failures:
        groups["beat" if not beat_right else "meter" if not meter_right else f"phase +{offset}"] += 1
    print("downbeat F under 0.8, by the first thing wrong: " + ", ".join(f"{k} {v}" for k, v in sorted(groups.items())))


def octave_ratio(estimated, reference):
    """The found tempo over the true one, named by the nearest of the usual ratios (within 8 %), or "other"."""
    if len(estimated) < 3 or len(reference) < 3:
        return "none"
    ratio = period(reference) / period(estimated)
    for name, value in OCTAVES:
        if abs(math.log(ratio / value)) < math.log(1.08):
            return name
    return "other"


def print_confusion(confusion):
    """The meters found against the true ones, and the tempo ratios per true meter, largest groups first."""
    meters = sorted({c[0] for c in confusion})
    found = sorted({c[1] for c in confusion})
    print("meter: true (rows) against found (columns)")
    print(f"{'':6}" + "".join(f"{m:>6}" for m in found))
    for m in meters:
        print(f"{m:6}" + "".join(f"{sum(1 for c in confusion if c[0] == m and c[1] == x):6d}" for x in found))
    ratios = [name for name, _ in OCTAVES] + ["other", "none"]
    print("tempo found over true, per true meter")
    print(f"{'':6}" + "".join(f"{r:>6}" for r in ratios))
    for m in meters + ["all"]:
        print(f"{m:6}" + "".join(f"{sum(1 for c in confusion if (m == 'all' or c[0] == m) and c[2] == r):6d}" for r in ratios))


def main(argv):
    if len(argv) >= 2 and argv[0] == "make-fresh":
        make_fresh(argv[1], argv[argv.index("--only") + 1] if "--only" in argv else None)
    elif len(argv) >= 2 and argv[0] == "make-threes":
        make_threes(argv[1], argv[argv.index("--only") + 1] if "--only" in argv else None)
    elif len(argv) >= 2 and argv[0] == "make-slow":
        make_slow(argv[1], argv[argv.index("--only") + 1] if "--only" in argv else None)
    elif len(argv) >= 2 and argv[0] == "make-train":
        make_training(argv[1])
    elif len(argv) >= 2 and argv[0] == "make":
        make(argv[1], argv[argv.index("--only") + 1] if "--only" in argv else None)
    elif len(argv) >= 2 and argv[0] == "table" and "--transcribe" in argv:
        option = {k: argv[argv.index(k) + 1] for k in ("--transcribe", "--beats", "--essentia", "--only") if k in argv}
        table(argv[1], option["--transcribe"], option.get("--beats"), option.get("--essentia"), option.get("--only"))
    elif len(argv) >= 2 and argv[0] == "tune" and "--transcribe" in argv and "--beats" in argv:
        option = {k: argv[argv.index(k) + 1] for k in ("--transcribe", "--beats", "--only", "--half", "--held") if k in argv}
        if "--held" in option:
            os.makedirs(option["--held"], exist_ok=True)
        tune(argv[1], option["--transcribe"], option["--beats"], option.get("--only"), "--audio" in argv,
             option.get("--half", "tune"), option.get("--held"))
    else:
        print(__doc__, file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
