#!/usr/bin/python3
"""The note network's notes scored on music nobody here wrote: MIDI files from Debian packages rendered
through several General MIDI SoundFonts, as ensembles (with and without drums) and as solo lines of five
instrument families, half of them for development and half held out.

  network_corpus.py make OUTDIR [--jobs 2]
        writes OUTDIR/<item>.mid (the reference: the excerpt's notes, drums on channel 10) and
        OUTDIR/<item>.wav (22050 Hz, mono, 16-bit) for every item, and OUTDIR/items.txt
  network_corpus.py score RZ_TRANSCRIBE OUTDIR [--half dev|held|both] [--jobs 2] [--set NAME=VALUE]...
                    [--label TEXT]
        transcribes every item of the half with method 6 (the settings given; the tool's defaults
        otherwise) and prints mir_eval's note F1 per family: onsets within 50 ms ("onset"), and onsets with
        offsets within 20 % of the note or 50 ms ("on+off"), both with pitches within 50 cents (drums are
        not in the reference); then where the errors lie: false notes by their interval to a reference note
        sounding where they start (octave, twelfth, fifth, two octaves, the same key: a note split or
        repeated), misses, and notes found whose end is off
  network_corpus.py compare RZ_TRANSCRIBE OUTDIR [--half ...] [--jobs 2] --a "SETTINGS" --b "SETTINGS"
        the two tables side by side, a and b each a space-separated list of NAME=VALUE settings

The sources are the MIDI music of two Debian packages, planetblupi-music-midi and openttd-openmsx; the
SoundFonts are FluidR3 (fluid-soundfont-gm), TimGM6mb (timgm6mb-soundfont) and MuseScore General
(musescore-general-soundfont-small): `apt-get install -y fluidsynth sox python3-mido python3-mir-eval
planetblupi-music-midi openttd-openmsx fluid-soundfont-gm timgm6mb-soundfont
musescore-general-soundfont-small`. Nothing of them is kept in the tree: `make` regenerates the corpus.
Installing fluid-soundfont-gm makes FluidR3 the machine's default General MIDI SoundFont (default-GM.sf2),
which the program's own synthesizer and its playback tests take: `update-alternatives --set default-GM.sf2
/usr/share/sounds/sf2/TimGM6mb.sf2` sets it back.
From every source file come three items of 30 s (from its first note): the ensemble with its drums, the
ensemble without them, and its busiest melodic channel alone on an instrument of one family (piano, guitar,
strings, winds, voice: the family turns with the file). The SoundFont turns with the file too. The files
are split by the name's order: even places develop, odd places are held out (never tuned on).
"""
import argparse
import concurrent.futures
import glob
import os
import subprocess
import sys
import tempfile

import mido
import numpy
import mir_eval

RATE = 22050
EXCERPT = 30.0
SOURCES = sorted(glob.glob("/usr/share/planetblupi/music/*.mid") +
                 glob.glob("/usr/share/games/openttd/baseset/openmsx/*.mid"))
SOUNDFONTS = ["/usr/share/sounds/sf2/FluidR3_GM.sf2", "/usr/share/sounds/sf2/TimGM6mb.sf2",
              "/usr/share/sounds/sf3/MuseScore_General.sf3"]
# A solo family and its General MIDI programs (one chosen per file).
FAMILIES = [("piano", [0, 1, 4]), ("guitar", [24, 25, 27]), ("strings", [40, 42, 48]),
            ("winds", [73, 71, 65, 56]), ("voice", [52, 53, 54])]
DRUMS = 9


def read_source(path):
    """[(start s, end s, channel, key, velocity, program)] of a MIDI file, in time order."""
    notes, sounding, programs = [], {}, [0] * 16
    now = 0.0
    for msg in mido.MidiFile(path):
        now += msg.time
        if msg.type == "program_change":
            programs[msg.channel] = msg.program
        elif msg.type == "note_on" and msg.velocity > 0:
            key = (msg.channel, msg.note)
            if key in sounding:
                start, velocity, program = sounding.pop(key)
                if now > start:
                    notes.append((start, now, msg.channel, msg.note, velocity, program))
            sounding[key] = (now, msg.velocity, programs[msg.channel])
        elif msg.type in ("note_on", "note_off"):
            key = (msg.channel, msg.note)
            if key in sounding:
                start, velocity, program = sounding.pop(key)
                if now > start:
                    notes.append((start, now, msg.channel, msg.note, velocity, program))
    notes.sort()
    return notes


def excerpt(notes):
    """The notes starting within EXCERPT seconds of the first one, moved to start at 0.5 s; ends cut at the
    excerpt's end."""
    if not notes:
        return []
    first = notes[0][0]
    out = []
    for start, end, channel, key, velocity, program in notes:
        if start - first >= EXCERPT:
            break
        end = min(end, first + EXCERPT + 1.0)
        out.append((start - first + 0.5, end - first + 0.5, channel, key, velocity, program))
    return out


def write_reference(notes, path):
    """A MIDI file of the notes at 960 ticks a second: a track per channel, each note's program set before
    it where it changes."""
    midi = mido.MidiFile(ticks_per_beat=480)
    conductor = mido.MidiTrack()
    conductor.append(mido.MetaMessage("set_tempo", tempo=500000, time=0))
    midi.tracks.append(conductor)
    for channel in sorted({n[2] for n in notes}):
        events = []
        for start, end, ch, key, velocity, program in notes:
            if ch != channel:
                continue
            events.append((round(start * 960), 1, key, velocity, program))
            events.append((round(end * 960), 0, key, 0, program))
        events.sort(key=lambda e: (e[0], e[1], e[2]))
        track = mido.MidiTrack()
        now, current, sounding = 0, None, {}
        for tick, on, key, velocity, program in events:
            if on:
                if program != current and channel != DRUMS:
                    track.append(mido.Message("program_change", channel=channel, program=program, time=tick - now))
                    now, current = tick, program
                if sounding.get(key, 0) > 0:  # a key struck again while it sounds: end it first
                    track.append(mido.Message("note_off", channel=channel, note=key, time=tick - now))
                    now = tick
                sounding[key] = sounding.get(key, 0) + 1
                track.append(mido.Message("note_on", channel=channel, note=key, velocity=velocity, time=tick - now))
            else:
                if sounding.get(key, 0) == 0:
                    continue
                sounding[key] = 0
                track.append(mido.Message("note_off", channel=channel, note=key, time=tick - now))
            now = tick
        midi.tracks.append(track)
    midi.save(path)


def items_of(index, path):
    """[(item name, family, notes)] of one source file."""
    base = os.path.splitext(os.path.basename(path))[0]
    notes = excerpt(read_source(path))
    melodic = [n for n in notes if n[2] != DRUMS]
    items = []
    if not melodic:
        return items
    if any(n[2] == DRUMS for n in notes):
        items.append((base + ".drums", "ensemble+drums", notes))
    items.append((base + ".ensemble", "ensemble", melodic))
    counts = {}
    for n in melodic:
        counts[n[2]] = counts.get(n[2], 0) + 1
    channel = max(counts, key=lambda c: (counts[c], -c))
    family, programs = FAMILIES[index % len(FAMILIES)]
    program = programs[(index // len(FAMILIES)) % len(programs)]
    solo = [(s, e, 0, k, v, program) for s, e, c, k, v, _ in melodic if c == channel]
    items.append((base + "." + family, family, solo))
    return items


def render(reference, wav, soundfont):
    raw = wav + ".fluid.wav"
    subprocess.run(["fluidsynth", "-ni", "-q", "-g", "0.5", "-r", "44100", "-F", raw, soundfont, reference],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    subprocess.run(["sox", "-R", raw, "-r", str(RATE), "-c", "1", "-b", "16", wav, "gain", "-n", "-3"], check=True)
    os.remove(raw)


def make(outdir, jobs):
    os.makedirs(outdir, exist_ok=True)
    if not SOURCES:
        sys.exit("no source MIDI files: apt-get install -y planetblupi-music-midi openttd-openmsx")
    work, lines = [], []
    for index, path in enumerate(SOURCES):
        half = "dev" if index % 2 == 0 else "held"
        soundfont = SOUNDFONTS[index % len(SOUNDFONTS)]
        for name, family, notes in items_of(index, path):
            reference = os.path.join(outdir, name + ".mid")
            write_reference(notes, reference)
            work.append((reference, os.path.join(outdir, name + ".wav"), soundfont))
            lines.append("%s %s %s %s" % (name, half, family, os.path.basename(soundfont)))
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        list(pool.map(lambda w: render(*w), work))
    with open(os.path.join(outdir, "items.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")
    print("%d items from %d files in %s" % (len(lines), len(SOURCES), outdir))


def read_notes(path, drums):
    """Intervals (s), pitches (Hz) and MIDI keys of a MIDI file's notes; channel 10 left out unless drums."""
    open_notes, intervals, keys = {}, [], []
    now = 0.0
    for msg in mido.MidiFile(path):
        now += msg.time
        if msg.type not in ("note_on", "note_off") or (msg.channel == DRUMS and not drums):
            continue
        slot = (msg.channel, msg.note)
        if slot in open_notes:  # its note off, or the key struck again
            start = open_notes.pop(slot)
            if now > start:
                intervals.append((start, now))
                keys.append(msg.note)
        if msg.type == "note_on" and msg.velocity > 0:
            open_notes[slot] = now
    keys = numpy.array(keys, dtype=int)
    return numpy.array(intervals).reshape(-1, 2), 440.0 * 2.0 ** ((keys - 69) / 12.0), keys


ERROR_KINDS = ("octave", "twelfth", "fifth", "2 octaves", "same key", "other")


def errors(ref, est):
    """Counts of false notes by kind, misses and wrong ends, against the reference."""
    ref_iv, ref_hz, ref_keys = ref
    est_iv, est_hz, est_keys = est
    out = dict.fromkeys(ERROR_KINDS + ("false", "missed", "end off", "found", "reference"), 0)
    out["found"], out["reference"] = len(est_keys), len(ref_keys)
    if len(est_keys) == 0:
        out["missed"] = len(ref_keys)
        return out
    onset = mir_eval.transcription.match_notes(ref_iv, ref_hz, est_iv, est_hz, onset_tolerance=0.05,
                                               offset_ratio=None)
    both = mir_eval.transcription.match_notes(ref_iv, ref_hz, est_iv, est_hz, onset_tolerance=0.05)
    matched_est = {e for _, e in onset}
    out["missed"] = len(ref_keys) - len(onset)
    out["end off"] = len(onset) - len(both)
    for e in range(len(est_keys)):
        if e in matched_est:
            continue
        out["false"] += 1
        t = est_iv[e, 0]
        sounding = [r for r in range(len(ref_keys)) if ref_iv[r, 0] - 0.05 <= t < ref_iv[r, 1]]
        kind = "other"
        for r in sounding:
            interval = est_keys[e] - ref_keys[r]
            named = {12: "octave", 19: "twelfth", 7: "fifth", 24: "2 octaves", 0: "same key"}.get(interval)
            if named and ERROR_KINDS.index(named) < ERROR_KINDS.index(kind):
                kind = named
        out[kind] += 1
    return out


def f1s(ref, est):
    """(onset F1, on+off F1)."""
    if len(est[2]) == 0 or len(ref[2]) == 0:
        return 0.0, 0.0
    _, _, onset, _ = mir_eval.transcription.precision_recall_f1_overlap(
        ref[0], ref[1], est[0], est[1], onset_tolerance=0.05, offset_ratio=None)
    _, _, both, _ = mir_eval.transcription.precision_recall_f1_overlap(ref[0], ref[1], est[0], est[1],
                                                                        onset_tolerance=0.05)
    return onset, both


def read_items(outdir, half):
    items = []
    with open(os.path.join(outdir, "items.txt")) as f:
        for line in f:
            name, item_half, family, _ = line.split()
            if half == "both" or half == item_half:
                items.append((name, item_half, family))
    return items


def transcribe_all(program, outdir, items, settings, tag, jobs, score):
    """{item: score(item name, the MIDI file written)} of every item transcribed with method 6 and the
    settings (NAME=VALUE)."""
    extra = []
    for s in settings:
        extra += ["--set", s]

    def one(item):
        name = item[0]
        est = os.path.join(outdir, "%s.%s.mid" % (name, tag))
        run = subprocess.run([program, os.path.join(outdir, name + ".wav"), est, "--method", "6"] + extra,
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        if run.returncode != 0:
            raise SystemExit(run.stderr)
        return name, score(name, est)

    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        return dict(pool.map(one, items))


def run_settings(program, outdir, items, settings, tag, jobs):
    """{item: (onset F1, on+off F1, errors)} of every item transcribed with the settings."""
    def score(name, est):
        ref = read_notes(os.path.join(outdir, name + ".mid"), False)
        got = read_notes(est, True)
        return f1s(ref, got) + (errors(ref, got),)

    return transcribe_all(program, outdir, items, settings, tag, jobs, score)


def family_rows(items, results):
    """[(family, items, mean onset F1, mean on+off F1)], families in a fixed order, then all."""
    order = ["piano", "guitar", "strings", "winds", "voice", "ensemble", "ensemble+drums"]
    rows = []
    for family in order + ["all"]:
        chosen = [i[0] for i in items if family in ("all", i[2])]
        if not chosen:
            continue
        rows.append((family, len(chosen), numpy.mean([results[c][0] for c in chosen]),
                     numpy.mean([results[c][1] for c in chosen])))
    return rows


def error_sums(results):
    total = dict.fromkeys(ERROR_KINDS + ("false", "missed", "end off", "found", "reference"), 0)
    for _, _, e in results.values():
        for k in total:
            total[k] += e[k]
    return total


def print_errors(label, total):
    false = max(total["false"], 1)
    print("%-10s found %5d of %5d reference; false %5d (%s); missed %5d; ends off %5d" % (
        label, total["found"], total["reference"], total["false"],
        ", ".join("%s %.0f%%" % (k, 100.0 * total[k] / false) for k in ERROR_KINDS), total["missed"],
        total["end off"]))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("command", choices=["make", "score", "compare"])
    parser.add_argument("args", nargs="+")
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--half", default="dev", choices=["dev", "held", "both"])
    parser.add_argument("--set", action="append", default=[])
    parser.add_argument("--a", default="")
    parser.add_argument("--b", default="")
    options = parser.parse_args()
    if options.command == "make":
        make(options.args[0], options.jobs)
        return
    program, outdir = options.args
    halves = ["dev", "held"] if options.half == "both" else [options.half]
    for half in halves:
        items = read_items(outdir, half)
        if options.command == "score":
            results = run_settings(program, outdir, items, options.set, "score", options.jobs)
            print("half %s: %d items; family, items, onset F1, on+off F1" % (half, len(items)))
            for family, n, onset, both in family_rows(items, results):
                print("  %-15s %3d  %.3f  %.3f" % (family, n, onset, both))
            print_errors("  errors", error_sums(results))
        else:
            a = run_settings(program, outdir, items, options.a.split(), "a", options.jobs)
            b = run_settings(program, outdir, items, options.b.split(), "b", options.jobs)
            print("half %s: %d items; a = [%s], b = [%s]" % (half, len(items), options.a, options.b))
            print("  %-15s %5s  %-13s  %-13s  %-13s" % ("family", "items", "onset a/b", "on+off a/b",
                                                        "b - a"))
            for (family, n, oa, ba), (_, _, ob, bb) in zip(family_rows(items, a), family_rows(items, b)):
                print("  %-15s %5d  %.3f / %.3f  %.3f / %.3f  %+.3f %+.3f" % (family, n, oa, ob, ba, bb, ob - oa,
                                                                              bb - ba))
            print_errors("  a", error_sums(a))
            print_errors("  b", error_sums(b))


if __name__ == "__main__":
    main()
