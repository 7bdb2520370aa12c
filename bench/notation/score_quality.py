#!/usr/bin/python3
"""The score a musician reads, measured with MV2H against the true score, beside MuseScore's MIDI import.

  score_quality.py make OUTDIR
        writes OUTDIR/<piece>.truth.mid (the true score as a MIDI file: the first bars of the source that
        last 30 s or more, drums left out) and OUTDIR/<piece>.<renderer>.wav (22050 Hz mono 16-bit)
  score_quality.py table RZ_TRANSCRIBE RZ_MIDI OUTDIR [--basic-pitch NODE_MODULES] [--half tune|held|both]
                         [--jobs 2] [--only SUBSTRING] [--method N]
        scores four roads against the truth and prints, per half, MV2H and its five parts (non-aligned
        mode), parts per piece, rests per note, chord share, and the share of pieces whose first meter and
        key are the truth's:
          audio->score   rz-transcribe WAV OUT.musicxml --method 6 (its defaults otherwise; --method N for another)
          basic-pitch    the @spotify/basic-pitch package's notes (node, bench/transcription/package_notes.js)
                         as a MIDI file at 120 a minute, through MuseScore 3's MIDI import
          writer, true   rz-midi TRUTH.mid OUT.musicxml (the true notes with their tempo map)
          writer, one part  the same of the true notes merged into one piano track: a transcription's layout
                         (one part, a grand staff) on perfect notes, the ceiling of its voices
          writer, no key   rz-midi of TRUTH.mid with its key signatures left out: the key the writer finds
                         from perfect notes (the finder the audio road uses, without a file naming the key)
          MuseScore, true  MuseScore 3's own MIDI import of TRUTH.mid
        Every score goes to MIDI through `mscore3 -o` (headless, one run a batch) and MV2H's converter;
        MV2H is built into /tmp/mv2h-mended from ../shared/tools/mv2h (see its README), with two faults of its
        aligned mode's meter mended (MV2H_MENDS).
  score_quality.py show OUTDIR/TAG/results.json [tune|held|both]
        prints the table of a run again
  score_quality.py keys OUTDIR/TAG/results.json [tune|held|both]
        prints per rendering the truth's first key, the key the writer finds from the true notes without their
        signature, and the audio road's key (signatures in fifths, m for minor; ok where it is the truth's)
  score_quality.py mend_pickups OUTDIR
        marks the pickups of the ABC truths of a corpus made before they were marked (below)
  score_quality.py meters OUTDIR/TAG/results.json [tune|held|both]
        prints per rendering the truth's first meter (from OUTDIR's truth files), the audio road's, and MV2H's
        meter part, the misses first: the list to sort by cause (the beat's level, the beats a bar, its division)

The material: the demo scores of Debian's musescore3 package (converted to MIDI by mscore3), the first two tunes
of each example of abcmidi and abcm2ps through abc2midi, and the MIDI files of openttd-openmsx and
freedink-data that carry a key signature (known meters and keys); the tuning half also takes the other tunes
and the MIDI files without a key signature. Key agreement compares signatures: MuseScore
writes the keys of its scores into MIDI files as major. Renderers: fluidsynth with TimGM6mb,
fluidsynth with MuseScore General, and timidity with freepats. `apt-get install -y musescore3 abcmidi
abcm2ps openttd-openmsx freedink-data fluidsynth timgm6mb-soundfont musescore-general-soundfont-small
timidity freepats sox python3-mido default-jdk-headless`.

An ABC tune's pickup: abc2midi writes the notes before a tune's first bar line under the tune's meter from
tick 0, which puts every bar line and beat of the file (and of MV2H's meter) the pickup's length before the
tune's. The truths (<piece>.truth.mid and <piece>.score.mid) of a tune with one meter whose first bar line
comes after less than a bar, and a whole bar after it, get a first bar of the pickup's length with a time
signature of its own and the tune's meter after it, as MuseScore writes a pickup into a MIDI file (a kept
corpus made before takes it with mend_pickups OUTDIR, which also drops the files made from the old truths).

Harmony (MV2H's key part here) counts only truths that carry a key signature: MV2H takes a file of no key for
C major; the MV2H of such a piece is the mean of the other four parts.

Halves: a piece is held out when the CRC-32 of its name is odd. The tuning half is the tuning pieces
rendered with TimGM6mb; the held-out half is the held-out pieces rendered with MuseScore General and
timidity: neither those pieces nor those renderers were ever tuned on.
"""
import argparse
import collections
import concurrent.futures
import fractions
import glob
import json
import os
import re
import shutil
import subprocess
import sys
import threading
import xml.etree.ElementTree as ET
import zlib

import mido

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "support"))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "beat"))
from midi_events import drop_messages  # noqa: E402
from meter_bench import abc_pickup_units, abc_tunes  # noqa: E402

RATE = 22050
EXCERPT = 30.0
HERE = os.path.dirname(os.path.abspath(__file__))
MV2H = "/tmp/mv2h-mended"
RENDERERS = {
    "timgm": ("fluidsynth", "/usr/share/sounds/sf2/TimGM6mb.sf2"),
    "msgen": ("fluidsynth", "/usr/share/sounds/sf3/MuseScore_General_Lite.sf3"),
    "timidity": ("timidity", None),
}
TUNE_RENDERERS = ["timgm"]
HELD_RENDERERS = ["msgen", "timidity"]
DRUMS = 9


def held_out(piece):
    return zlib.crc32(piece.encode()) % 2 == 1


def musescore(pairs, work):
    """Converts (in, out) pairs in one MuseScore run."""
    pairs = [p for p in pairs if not os.path.exists(p[1])]
    if not pairs:
        return
    job = os.path.join(work, "musescore-job-%d.json" % os.getpid())
    with open(job, "w") as f:
        json.dump([{"in": a, "out": b} for a, b in pairs], f)
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", XDG_RUNTIME_DIR=work)
    subprocess.run(["mscore3", "-j", job], env=env, capture_output=True, timeout=3600)


def sources():
    """(piece name, kind, path, tune number or None)."""
    out = []
    for path in sorted(glob.glob("/usr/share/mscore3*/demos/*.msc[xz]")):
        out.append(("demo_" + os.path.splitext(os.path.basename(path))[0], "score", path, None))
    abc = sorted(glob.glob("/usr/share/doc/abcmidi/examples/*.abc") + glob.glob("/usr/share/doc/abcm2ps/examples/sample*.abc"))
    for path in abc:
        base = os.path.splitext(os.path.basename(path))[0]
        if base in ("drums", "temperament", "detune", "demo"):
            continue  # tests of abc2midi's features, not tunes
        numbers = re.findall(r"^X:\s*(\d+)", open(path, errors="replace").read(), re.M)
        for i, n in enumerate(numbers):
            piece = "abc_%s_%s" % (base, n)
            # The first two tunes of a file in both halves; the others widen the tuning half alone.
            if i < 2 or not held_out(piece):
                out.append((piece, "abc", path, n))
    midi = [("msx_" + os.path.splitext(os.path.basename(path))[0], path)
            for path in sorted(glob.glob("/usr/share/games/openttd/baseset/openmsx/*.mid"))]
    midi += [("dink_" + os.path.splitext(os.path.basename(path))[0].lower(), path)
             for path in sorted(glob.glob("/usr/share/games/dink/dink/Sound/*.mid"))[:14]]
    for piece, path in midi:
        # Files without a key signature widen the tuning half alone (their key agreement is not counted).
        try:
            keyed = any(m.type == "key_signature" for t in mido.MidiFile(path).tracks for m in t)
        except Exception:
            continue
        if keyed or not held_out(piece):
            out.append((piece, "midi", path, None))
    return out


def excerpt(source, target):
    """The source's first bars lasting EXCERPT seconds or more, as a format 1 file, drums left out."""
    mid = mido.MidiFile(source)
    tpq = mid.ticks_per_beat
    events = []  # (tick, order, track, message)
    for t, track in enumerate(mid.tracks):
        tick = 0
        for m in track:
            tick += m.time
            events.append((tick, t, m))
    tempos = sorted((tick, m.tempo) for tick, _, m in events if m.type == "set_tempo") or [(0, 500000)]
    meters = sorted((tick, m.numerator, m.denominator) for tick, _, m in events if m.type == "time_signature")
    if not meters or meters[0][0] > 0:
        meters.insert(0, (0, 4, 4))

    def seconds(tick):
        s, last_tick, tempo = 0.0, 0, 500000
        for t, value in tempos:
            if t >= tick:
                break
            s += (t - last_tick) * tempo / 1e6 / tpq
            last_tick, tempo = t, value
        return s + (tick - last_tick) * tempo / 1e6 / tpq

    # Bar lines from the time signatures, the first at tick 0.
    notes_on = [tick for tick, _, m in events if m.type == "note_on" and m.velocity > 0 and m.channel != DRUMS]
    if not notes_on:
        return False
    last_note = max(tick for tick, _, m in events if m.type in ("note_on", "note_off"))
    cut, tick, i = None, 0, 0
    while tick <= last_note:
        while i + 1 < len(meters) and meters[i + 1][0] <= tick:
            i += 1
        bar = tpq * 4 * meters[i][1] // meters[i][2]
        nxt = tick + bar
        if i + 1 < len(meters) and meters[i + 1][0] < nxt:
            nxt = meters[i + 1][0]
        tick = nxt
        if seconds(tick) - seconds(min(notes_on)) >= EXCERPT:
            cut = tick
            break
    cut = cut if cut is not None else tick
    out = mido.MidiFile(type=1, ticks_per_beat=tpq)
    for t, track in enumerate(mid.tracks):
        new, tick, now = mido.MidiTrack(), 0, 0
        sounding = {}
        for m in track:
            tick += m.time
            if m.type in ("note_on", "note_off") and m.channel == DRUMS:
                continue
            if m.is_meta and m.type == "end_of_track":
                continue
            key = (m.channel, m.note) if m.type in ("note_on", "note_off") else None
            if tick >= cut:
                # Notes that sound at the cut end there.
                if key and key in sounding and (m.type == "note_off" or m.velocity == 0):
                    new.append(m.copy(time=cut - now))
                    now = cut
                    del sounding[key]
                continue
            if key:
                if m.type == "note_on" and m.velocity > 0:
                    sounding[key] = True
                else:
                    sounding.pop(key, None)
            new.append(m.copy(time=tick - now))
            now = tick
        for channel, note in list(sounding):
            new.append(mido.Message("note_off", channel=channel, note=note, velocity=0, time=cut - now))
            now = cut
        new.append(mido.MetaMessage("end_of_track", time=0))
        out.tracks.append(new)
    out.save(target)
    return True


def abc_pickup_quarters(path, number):
    """The quarters of an ABC tune's notes before its first bar line (its anacrusis): 0 where it starts on a
    bar line or has more than one meter, and where the notes before its first bar line fill a bar or more or
    the bar after them is no whole bar (the notation examples' tunes of bars of any length)."""
    for name, block, meter, unit, pickup in abc_tunes(path):
        if name.rsplit("-", 1)[1] != str(number):
            continue
        bar = meter[0] * 4 / meter[1]
        quarters = pickup * unit * 4
        body = block.partition("\nK:")[2].partition("\n")[2]
        body = "\n".join(line for line in body.splitlines() if not re.match(r"^[A-Za-z]:|^%", line))
        body = re.sub(r'"[^"]*"|![^!]*!|\{[^}]*\}', "", body).lstrip()
        body = re.sub(r"^(\|:|\|\||\[\||\|)", "", body)
        first_bar_line = body.find("|")
        if not 0 < quarters < bar or first_bar_line < 0:
            return 0
        following = abc_pickup_units(body[first_bar_line:]) * unit * 4
        return quarters if abs(following - bar) < 1e-9 else 0
    return 0


def mark_pickup(midi, quarters):
    """abc2midi writes a tune's anacrusis under the tune's meter from tick 0, so every bar line of the file
    lies the pickup's length before the tune's: the file gets a first bar of the pickup's length, a time
    signature of its own, and the tune's meter after it, as MuseScore writes a pickup into a MIDI file. Says
    whether it marked the file (not one marked before)."""
    mid = mido.MidiFile(midi)
    ticks = round(quarters * mid.ticks_per_beat)
    tracks = []
    for track in mid.tracks:
        tick, events = 0, []
        for m in track:
            tick += m.time
            events.append((tick, m))
        tracks.append(events)
    # The tune has one meter: a time signature after tick 0 is the mark of a file marked before.
    if ticks <= 0 or any(m.type == "time_signature" and tick > 0 for events in tracks for tick, m in events):
        return False
    for track, events in zip(mid.tracks, tracks):
        signatures = [(i, m) for i, (tick, m) in enumerate(events) if m.type == "time_signature" and tick == 0]
        if not signatures:
            continue
        meter = signatures[-1][1]
        whole = fractions.Fraction(quarters / 4).limit_denominator(64)
        denominator = max(whole.denominator, meter.denominator)
        for i, m in signatures:
            events[i] = (0, m.copy(numerator=int(whole * denominator), denominator=denominator))
        # The tune's meter goes before the events of its first bar.
        events = sorted([(tick, 1, m) for tick, m in events] + [(ticks, 0, meter.copy())], key=lambda e: e[:2])
        events = [(tick, m) for tick, _, m in events]
        now = 0
        track.clear()
        for tick, m in events:
            track.append(m.copy(time=tick - now))
            now = tick
    mid.save(midi)
    return True


def mend_pickups(out):
    """Marks the pickups of the ABC truths of a corpus made before they were marked, and drops the files made
    from the old truths (MV2H's text of them, MuseScore's import)."""
    items = {line.split()[0] for line in open(os.path.join(out, "items.txt"))}
    for piece, kind, path, number in sources():
        quarters = abc_pickup_quarters(path, number) if kind == "abc" and piece in items else 0
        if not quarters:
            continue
        marked = False
        for name in ("truth.mid", "score.mid"):
            if os.path.exists(os.path.join(out, piece + "." + name)):
                marked = mark_pickup(os.path.join(out, piece + "." + name), quarters) or marked
        if not marked:
            continue
        for name in ("truth.mid.txt", "score.mid.txt", "musescore.musicxml", "musescore.back.mid",
                     "musescore.back.mid.txt"):
            if os.path.exists(os.path.join(out, piece + "." + name)):
                os.remove(os.path.join(out, piece + "." + name))
        print(piece, "pickup of", quarters, "quarters")


def render(midi, renderer, wav):
    if os.path.exists(wav):
        return
    program, soundfont = RENDERERS[renderer]
    raw = wav + ".raw.wav"
    if program == "fluidsynth":
        subprocess.run(["fluidsynth", "-ni", "-F", raw, "-r", "44100", soundfont, midi], check=True, capture_output=True)
    else:
        subprocess.run(["timidity", "-c", "/etc/timidity/freepats.cfg", "-Ow", "-s", "44100", "-o", raw, midi], check=True, capture_output=True)
    subprocess.run(["sox", raw, "-r", str(RATE), "-c", "1", "-b", "16", wav, "norm", "-1"], check=True,
                   capture_output=True)
    os.remove(raw)


def score_truth(out, piece, path, number):
    """An ABC tune's true score as a MIDI file (OUTDIR/<piece>.score.mid): abc2midi plays a chord's notes
    10 ms apart (its chord attack), which its renderings keep as a player's would, but the score's chord
    starts together. Other truths are their score."""
    target = os.path.join(out, piece + ".score.mid")
    if os.path.exists(target):
        return target
    tune = os.path.join(out, piece + ".together.abc")
    with open(path, errors="replace") as f:
        text = re.sub(r"^(X:.*)$", "\\1\n%%MIDI chordattack 0", f.read(), flags=re.M)
    with open(tune, "w") as f:
        f.write(text)
    source = os.path.join(out, piece + ".together.mid")
    subprocess.run(["abc2midi", tune, number, "-o", source], capture_output=True)
    if not os.path.exists(source) or not excerpt(source, target):
        sys.exit("abc2midi wrote no score of " + piece)
    mark_pickup(target, abc_pickup_quarters(path, number))
    return target


def make(out):
    os.makedirs(out, exist_ok=True)
    scores = [(p, path) for p, kind, path, _ in sources() if kind == "score"]
    musescore([(path, os.path.join(out, p + ".source.mid")) for p, path in scores], out)
    pieces = []
    for piece, kind, path, number in sources():
        source = path
        if kind == "score":
            source = os.path.join(out, piece + ".source.mid")
        elif kind == "abc":
            source = os.path.join(out, piece + ".source.mid")
            subprocess.run(["abc2midi", path, number, "-o", source], capture_output=True)
        if not os.path.exists(source):
            continue
        truth = os.path.join(out, piece + ".truth.mid")
        try:
            if not excerpt(source, truth):
                continue
        except Exception as e:  # a source mido cannot read is left out
            print(piece, "left out:", e)
            continue
        if kind == "abc":
            mark_pickup(truth, abc_pickup_quarters(path, number))
        pieces.append(piece)
    jobs = []
    for piece in pieces:
        for r in (HELD_RENDERERS if held_out(piece) else TUNE_RENDERERS):
            jobs.append((piece, r))
    with concurrent.futures.ThreadPoolExecutor(2) as pool:
        list(pool.map(lambda j: render(os.path.join(out, j[0] + ".truth.mid"), j[1],
                                       os.path.join(out, "%s.%s.wav" % j)), jobs))
    with open(os.path.join(out, "items.txt"), "w") as f:
        for piece, r in jobs:
            f.write("%s %s\n" % (piece, r))
    print(len(pieces), "pieces,", len(jobs), "renderings")


# --- scoring ---

# MV2H's aligned mode, as published, counts every grouping (bar, beat, sub-beat) of the transcription twice (its
# aligned copy is given the converted groupings and then makes them again from the converted tatums), so its
# meter precision is at most a half and a perfect meter scores 2/3; and it strikes the truth's groupings off as
# they match, so every alignment after the first is scored against what the first left. The benchmark builds
# it with both mended: groupings made afresh, and the truth's compared through a copy.
MV2H_MENDS = [
    ("objects/meter/Meter.java",
     "public List<Grouping> createGroupings() {\n",
     "public List<Grouping> createGroupings() {\n\t\tgroupings.clear();\n"),
    ("objects/meter/Meter.java",
     "List<Grouping> groundTruthGroupings = groundTruth.getGroupings();",
     "List<Grouping> groundTruthGroupings = new ArrayList<Grouping>(groundTruth.getGroupings());"),
]


def build_mv2h():
    if os.path.exists(os.path.join(MV2H, "mv2h", "Main.class")):
        return
    source = os.path.join(MV2H + "-src")
    shutil.rmtree(source, ignore_errors=True)
    # The tools lie beside the repository (../shared/tools), or beside the folder of a worktree.
    root = os.path.join(HERE, "..", "..")
    tools = [os.path.join(root, up, "shared", "tools", "mv2h", "src") for up in ("..", os.path.join("..", ".."))]
    shutil.copytree(next((t for t in tools if os.path.isdir(t)), tools[0]), source)
    for name, before, after in MV2H_MENDS:
        path = os.path.join(source, "mv2h", name)
        text = open(path).read()
        if before not in text:
            sys.exit("MV2H's %s is not the one the benchmark mends" % name)
        open(path, "w").write(text.replace(before, after, 1))
    os.makedirs(MV2H, exist_ok=True)
    javas = [os.path.join(d, f) for d, _, fs in os.walk(source) for f in fs if f.endswith(".java")]
    subprocess.run(["javac", "-d", MV2H, "-cp", source] + javas, check=True)


def converter(midi, txt):
    # The file appears only once whole: the jobs of one piece's renderings convert its truth side by side,
    # and one that found another's half-written truth scored 0 in every part. Each job writes its own part
    # (one shared name let the second job's rename fail once the first had moved it).
    if not os.path.exists(txt):
        part = "%s.%d.part" % (txt, threading.get_ident())
        with open(part, "w") as f:
            subprocess.run(["java", "-cp", MV2H, "mv2h.tools.Converter", "-i", midi], stdout=f, check=True,
                           stderr=subprocess.DEVNULL, timeout=600)
        os.replace(part, txt)
    return txt


def mv2h(truth_txt, txt):
    r = subprocess.run(["java", "-Dmv2h.maxAlignments=200", "-cp", MV2H, "mv2h.Main", "-g", truth_txt, "-t", txt,
                        "-a"], capture_output=True, text=True, timeout=1800)
    values = {}
    for line in r.stdout.splitlines():
        m = re.match(r"(Multi-pitch|Voice|Meter|Value|Harmony|MV2H): ([0-9.Ee-]+)", line)
        if m:
            values[m.group(1)] = float(m.group(2))
    return values


def first_meter_key_of_midi(path):
    """The meter of the first whole bar (a first bar of a shorter meter before the next one is how MuseScore
    writes a pickup into a file) and the first key."""
    mid = mido.MidiFile(path)
    meters, key, tick = [], None, 0
    for m in mido.merge_tracks(mid.tracks):
        tick += m.time
        if m.type == "time_signature" and (not meters or meters[-1][0] != tick):
            meters.append((tick, m.numerator, m.denominator))
        if m.type == "key_signature" and key is None:
            key = m.key
    if not meters:
        return (4, 4), key
    if len(meters) > 1 and meters[0][0] == 0:
        bar = mid.ticks_per_beat * 4 * meters[0][1] // meters[0][2]
        longer = meters[1][1] / meters[1][2] > meters[0][1] / meters[0][2]
        if meters[1][0] == bar and longer:
            return (meters[1][1], meters[1][2]), key
    return (meters[0][1], meters[0][2]), key


KEY_FIFTHS = {"C": 0, "G": 1, "D": 2, "A": 3, "E": 4, "B": 5, "F#": 6, "C#": 7, "F": -1, "Bb": -2, "Eb": -3,
              "Ab": -4, "Db": -5, "Gb": -6, "Cb": -7}
MINOR_FIFTHS = {"A": 0, "E": 1, "B": 2, "F#": 3, "C#": 4, "G#": 5, "D#": 6, "A#": 7, "D": -1, "G": -2, "C": -3,
                "F": -4, "Bb": -5, "Eb": -6, "Ab": -7}


def key_of_name(name):
    if name is None:
        return None
    if name.endswith("m"):
        return (MINOR_FIFTHS.get(name[:-1]), "minor")
    return (KEY_FIFTHS.get(name), "major")


def score_facts(path):
    """Parts, pitched notes, rests, notes in chords, first meter and key of a MusicXML file."""
    root = ET.parse(path).getroot()
    parts = len(root.findall("part"))
    notes = rests = chorded = 0
    for part in root.findall("part"):
        previous = None
        for measure in part.findall("measure"):
            for note in measure.findall("note"):
                if note.find("rest") is not None:
                    if note.find("rest").get("measure") != "yes":
                        rests += 1
                    previous = None
                    continue
                tied_in = any(t.get("type") == "stop" for t in note.findall("tie"))
                if note.find("chord") is not None:
                    if not tied_in:
                        chorded += 1
                        if previous is not None and not previous[1]:
                            chorded += 1
                            previous = (previous[0], True)
                    notes += 0 if tied_in else 1
                    continue
                if not tied_in:
                    notes += 1
                previous = (note, False) if not tied_in else None
    time = root.find(".//attributes/time")
    meter = (int(time.find("beats").text), int(time.find("beat-type").text)) if time is not None else None
    key = root.find(".//attributes/key")
    keyed = None
    if key is not None and key.find("fifths") is not None:
        mode = key.find("mode")
        keyed = (int(key.find("fifths").text), mode.text if mode is not None else "major")
    return {"parts": parts, "notes": notes, "rests": rests, "chorded": chorded, "meter": meter, "key": keyed}


def run(args, **kw):
    return subprocess.run(args, capture_output=True, text=True, **kw)


def basic_pitch_midi(node_modules, wav, mid):
    notes_txt = mid + ".txt"
    if not os.path.exists(notes_txt):
        r = run(["node", os.path.join(HERE, "..", "transcription", "package_notes.js"), node_modules, wav, notes_txt])
        if r.returncode != 0:
            raise RuntimeError(r.stderr)
    out = mido.MidiFile(type=1, ticks_per_beat=480)
    track = mido.MidiTrack()
    out.tracks.append(track)
    track.append(mido.MetaMessage("set_tempo", tempo=500000, time=0))
    events = []
    for line in open(notes_txt):
        parts = line.split()
        if len(parts) != 3:
            continue
        s, e, k = float(parts[0]), float(parts[1]), int(parts[2])
        events.append((round(s * 960), 1, k))
        events.append((max(round(e * 960), round(s * 960) + 1), 0, k))
    events.sort()
    now = 0
    for tick, on, key in events:
        track.append(mido.Message("note_on", note=key, velocity=80 if on else 0, time=tick - now))
        now = tick
    out.save(mid)


def one_part_midi(source, target):
    """The file's notes in one track on channel 1, a piano's, with its tempo, meter and key events."""
    mid = mido.MidiFile(source)
    events = []
    for track in mid.tracks:
        tick = 0
        for m in track:
            tick += m.time
            if m.type in ("note_on", "note_off"):
                events.append((tick, 0 if m.type == "note_off" or m.velocity == 0 else 1, m.copy(channel=0)))
            elif m.is_meta and m.type in ("set_tempo", "time_signature", "key_signature"):
                events.append((tick, -1, m))
    events.sort(key=lambda e: (e[0], e[1]))
    out = mido.MidiFile(type=1, ticks_per_beat=mid.ticks_per_beat)
    track = mido.MidiTrack([mido.Message("program_change", program=0, channel=0, time=0)])
    out.tracks.append(track)
    now = 0
    for tick, _, m in events:
        track.append(m.copy(time=tick - now))
        now = tick
    out.save(target)


def keyless_midi(source, target):
    """The file without its key signatures: the writer then finds the key from the notes."""
    mid = mido.MidiFile(source)
    drop_messages(mid, lambda m: m.is_meta and m.type == "key_signature")
    mid.save(target)


def table(argv):
    p = argparse.ArgumentParser()
    p.add_argument("transcribe")
    p.add_argument("rzmidi")
    p.add_argument("out")
    p.add_argument("--basic-pitch")
    p.add_argument("--half", default="both")
    p.add_argument("--jobs", type=int, default=2)
    p.add_argument("--only", default="")
    p.add_argument("--tag", default="run", help="a folder of OUTDIR for this run's files")
    p.add_argument("--method", default="6", help="rz-transcribe's analysis method for the audio road")
    a = p.parse_args(argv)
    items = [tuple(line.split()) for line in open(os.path.join(a.out, "items.txt"))]
    items = [i for i in items if a.only in i[0]]
    if a.half != "both":
        items = [i for i in items if held_out(i[0]) == (a.half == "held")]
    work = os.path.join(a.out, a.tag)
    os.makedirs(work, exist_ok=True)
    env = dict(os.environ, LANGUAGE="en", LANG="C.UTF-8")

    def transcribe(item):
        piece, r = item
        wav = os.path.join(a.out, "%s.%s.wav" % item)
        ours = os.path.join(work, "%s.%s.ours.musicxml" % item)
        if not os.path.exists(ours):
            rr = run([a.transcribe, wav, ours, "--method", a.method], env=env)
            if rr.returncode != 0:
                print(piece, r, "rz-transcribe failed:", rr.stderr.strip()[-300:], file=sys.stderr)
        if a.basic_pitch:
            bp = os.path.join(a.out, "%s.%s.bp.mid" % item)
            if not os.path.exists(bp):
                basic_pitch_midi(a.basic_pitch, wav, bp)

    with concurrent.futures.ThreadPoolExecutor(a.jobs) as pool:
        list(pool.map(transcribe, items))
    pieces = sorted({i[0] for i in items})
    build_mv2h()
    # The truth MV2H compares with: the score, where it differs from the MIDI file the renderings played.
    scored = {piece: os.path.join(a.out, piece + ".truth.mid") for piece in pieces}
    for piece, kind, path, number in sources():
        if kind == "abc" and piece in scored:
            scored[piece] = score_truth(a.out, piece, path, number)
    for piece in pieces:
        truth = os.path.join(a.out, piece + ".truth.mid")
        writer = os.path.join(work, piece + ".writer.musicxml")
        if not os.path.exists(writer):
            rr = run([a.rzmidi, truth, writer], env=env)
            if rr.returncode != 0:
                print(piece, "rz-midi failed:", rr.stderr.strip(), file=sys.stderr)
    # The true notes as one piano part (every track and channel merged): what the layout of a transcription
    # makes of perfect notes, the ceiling of its voices, parts and staves. The true notes without their key
    # signatures: the key the writer finds from perfect notes.
    for tag, remake in (("one", one_part_midi), ("nokey", keyless_midi)):
        for piece in pieces:
            made_mid = os.path.join(work, piece + "." + tag + ".mid")
            made = os.path.join(work, piece + "." + tag + ".musicxml")
            if not os.path.exists(made):
                remake(os.path.join(a.out, piece + ".truth.mid"), made_mid)
                rr = run([a.rzmidi, made_mid, made], env=env)
                if rr.returncode != 0:
                    print(piece, "rz-midi failed:", rr.stderr.strip(), file=sys.stderr)
    # MuseScore: MIDI imports to MusicXML, then every score to MIDI.
    imports = [(os.path.join(a.out, p + ".truth.mid"), os.path.join(a.out, p + ".musescore.musicxml")) for p in pieces]
    if a.basic_pitch:
        imports += [(os.path.join(a.out, "%s.%s.bp.mid" % i), os.path.join(a.out, "%s.%s.bp.musicxml" % i))
                    for i in items]
    musescore(imports, a.out)
    roads = {"audio->score": [], "basic-pitch": [], "writer, true": [], "writer, one part": [], "writer, no key": [],
             "MuseScore, true": []}
    for piece, r in items:
        roads["audio->score"].append((piece, r, os.path.join(work, "%s.%s.ours.musicxml" % (piece, r))))
        if a.basic_pitch:
            roads["basic-pitch"].append((piece, r, os.path.join(a.out, "%s.%s.bp.musicxml" % (piece, r))))
    for piece in pieces:
        roads["writer, true"].append((piece, "-", os.path.join(work, piece + ".writer.musicxml")))
        roads["writer, one part"].append((piece, "-", os.path.join(work, piece + ".one.musicxml")))
        roads["writer, no key"].append((piece, "-", os.path.join(work, piece + ".nokey.musicxml")))
        roads["MuseScore, true"].append((piece, "-", os.path.join(a.out, piece + ".musescore.musicxml")))
    exports = [(x, x[:-len(".musicxml")] + ".back.mid") for road in roads.values() for _, _, x in road
               if os.path.exists(x)]
    musescore(exports, a.out)

    def evaluate(entry):
        piece, r, xml = entry
        truth = os.path.join(a.out, piece + ".truth.mid")
        back = xml[:-len(".musicxml")] + ".back.mid"
        if not os.path.exists(back):
            return None
        truth_txt = converter(scored[piece], scored[piece] + ".txt")
        values = mv2h(truth_txt, converter(back, back + ".txt"))
        facts = score_facts(xml)
        meter, key = first_meter_key_of_midi(truth)
        if key is None and "Harmony" in values:
            # A truth of no key is taken by MV2H as C major: its harmony says nothing, and MV2H is the mean
            # of the other four.
            del values["Harmony"]
            values["MV2H"] = sum(values[f] for f in ("Multi-pitch", "Voice", "Meter", "Value")) / 4
        facts["meter_ok"] = facts["meter"] == meter
        # The signature: MuseScore writes every key of its scores into MIDI files as major.
        facts["key_ok"] = None if key is None else (facts["key"] or (None,))[0] == key_of_name(key)[0]
        facts["truth_key"] = key
        return piece, r, values, facts

    results = {}
    with concurrent.futures.ThreadPoolExecutor(a.jobs) as pool:
        for name, road in roads.items():
            results[name] = [x for x in pool.map(evaluate, road) if x is not None]
    with open(os.path.join(work, "results.json"), "w") as f:
        json.dump(results, f, indent=1)
    report(results, a.half)


def report(results, half):
    fields = ["Multi-pitch", "Voice", "Meter", "Value", "Harmony", "MV2H"]
    halves = ["tune", "held"] if half == "both" else [half]
    for h in halves:
        print("\n## %s half" % ("held-out" if h == "held" else "tuning"))
        print("| road | items | " + " | ".join(fields) + " | parts/piece | rests/note | chord share | meter | key |")
        print("|---" * (len(fields) + 7) + "|")
        for name, rows in results.items():
            rows = [x for x in rows if held_out(x[0]) == (h == "held") and x[2].get("MV2H") is not None]
            if not rows:
                continue
            n = len(rows)
            means = [sum(x[2][f] for x in rows if f in x[2]) / max(1, sum(1 for x in rows if f in x[2]))
                     for f in fields]
            parts = sum(x[3]["parts"] for x in rows) / n
            notes = sum(x[3]["notes"] for x in rows)
            rests = sum(x[3]["rests"] for x in rows) / max(1, notes)
            chords = sum(x[3]["chorded"] for x in rows) / max(1, notes)
            meter = sum(1 for x in rows if x[3]["meter_ok"]) / n
            keyed = [x for x in rows if x[3]["key_ok"] is not None]
            key = "%d/%d" % (sum(1 for x in keyed if x[3]["key_ok"]), len(keyed))
            print("| %s | %d | %s | %.2f | %.2f | %.3f | %.0f %% | %s |" % (
                name, n, " | ".join("%.3f" % v for v in means), parts, rests, chords, 100 * meter, key))


def show(argv):
    results = json.load(open(argv[0]))
    report(results, argv[1] if len(argv) > 1 else "both")


def keys(argv):
    results = json.load(open(argv[0]))
    half = argv[1] if len(argv) > 1 else "both"

    def signature(facts):
        if facts["key"] is None:
            return "-"
        return "%+d%s%s" % (facts["key"][0], "m" if facts["key"][1] == "minor" else "",
                            "" if facts["key_ok"] is None else " ok" if facts["key_ok"] else " no")

    keyless = {x[0]: x[3] for x in results.get("writer, no key", [])}
    print("| piece | renderer | truth | writer, no key | audio->score |")
    print("|---|---|---|---|---|")
    for piece, r, _, facts in results["audio->score"]:
        if half != "both" and held_out(piece) != (half == "held"):
            continue
        print("| %s | %s | %s | %s | %s |" % (piece, r, facts.get("truth_key") or "-",
                                           signature(keyless[piece]) if piece in keyless else "?", signature(facts)))


def meters(argv):
    results = json.load(open(argv[0]))
    half = argv[1] if len(argv) > 1 else "both"
    out = os.path.dirname(os.path.dirname(os.path.abspath(argv[0])))
    rows = []
    for piece, r, values, facts in results["audio->score"]:
        if half != "both" and held_out(piece) != (half == "held"):
            continue
        truth = first_meter_key_of_midi(os.path.join(out, piece + ".truth.mid"))[0]
        rows.append((facts["meter_ok"], piece, r, truth, facts["meter"], values.get("Meter")))
    print("| piece | renderer | truth | audio->score | MV2H meter |")
    print("|---|---|---|---|---|")
    for ok, piece, r, truth, ours, part in sorted(rows, key=lambda x: (x[0], x[1], x[2])):
        print("| %s | %s | %d/%d | %s%s | %s |" % (piece, r, truth[0], truth[1],
                                             "%d/%d" % tuple(ours) if ours else "-", " ok" if ok else " no",
                                             "-" if part is None else "%.2f" % part))
    print("\n%d of %d on the truth's first meter" % (sum(1 for x in rows if x[0]), len(rows)))


if __name__ == "__main__":
    if sys.argv[1] == "make":
        make(sys.argv[2])
    elif sys.argv[1] == "table":
        table(sys.argv[2:])
    elif sys.argv[1] == "show":
        show(sys.argv[2:])
    elif sys.argv[1] == "keys":
        keys(sys.argv[2:])
    elif sys.argv[1] == "meters":
        meters(sys.argv[2:])
    elif sys.argv[1] == "mend_pickups":
        mend_pickups(sys.argv[2])
    else:
        sys.exit(__doc__)
