#!/usr/bin/python3
"""The note network's notes beside the basic-pitch package's on music played through several different
synthesizers and rooms: closer to recorded playing than one SoundFont, with a held-out half whose pieces
AND renderers were never tuned on.

  played_corpus.py make OUTDIR [--jobs 2] [--half fresh]
        writes OUTDIR/<item>.mid (the reference) and OUTDIR/<item>.wav (22050 Hz mono 16-bit) and
        OUTDIR/items.txt; with --half fresh the fresh half alone (below), best in a folder of its own
  played_corpus.py score RZ_TRANSCRIBE OUTDIR [--half tune|held|both|fresh] [--jobs 2] [--set NAME=VALUE]...
                    [--package NODE_MODULES] [--as-package] [--beside RZ_TRANSCRIBE]
        transcribes every item with method 6 (the tool's defaults: refined notes, bends and beats on,
        unless --set says otherwise), and, with --package, runs the basic-pitch package's own note making
        on the same WAV files (bench/transcription/package_notes.js; its notes are kept beside the WAV as
        <item>.package.txt and reused); --as-package adds ours with apNetNotes=1; --beside another build of
        the tool (an earlier one, to compare two in one run) with the same settings. Prints per family the
        mean of the items' onset F1, precision, recall and onset-and-offset F1 (mir_eval: pitch within 50
        cents, onset within 50 ms, offset within 20 % or 50 ms), ours beside the package's, and the errors
        (bench/transcription/network_corpus.py's kinds). Of the reference's notes of one key starting within
        50 ms of each other (one key struck on two channels at once) only one counts: they sound as one.

Sources: the MIDI music of planetblupi-music-midi and openttd-openmsx, 20 s from each file's first note. Each
file gives a "several" item (its channels without drums) and a "one voice" item (its busiest channel on an
instrument of one family: piano, organ, strings, winds, plucked, turning with the file); every other item
is played in a room (sox reverb, then a slow swell and fall of level and pink noise 40 to 45 dB down), the
others dry. Files at even places of the name order are the tuning half, played by FluidSynth with TimGM6mb
and with MuseScore General; files at odd places are held out, played by TiMidity++ with freepats, by
FluidSynth with csound's General MIDI bank and by FluidSynth with the OPL3 FM bank. `apt-get install -y
fluidsynth timidity freepats csound-soundfont opl3-soundfont timgm6mb-soundfont
musescore-general-soundfont-small planetblupi-music-midi openttd-openmsx sox python3-mido python3-mir-eval`.

A third half, "fresh", was made after the note making's last tuning, from sources and renderers neither half
nor network_corpus.py uses, for one measurement of each candidate: every fifth of freedoom's MIDI music lumps
(freedoom1.wad and freedoom2.wad, by bench/beat/meter_bench.py) and the first of each dance form written as a
LilyPond score (bench/beat/dance_forms.py), their items made as above; at even places played by our
additive synthesizer (bench/beat/additive_synth.py: harmonics, decays, vibrato; no SoundFont), at odd places
by sox's own synth, one sox tone a note (pluck for struck and plucked programs, square for organs and leads,
sawtooth for bowed ones, triangle for blown ones; velocity as level). `apt-get install -y freedoom lilypond`.
Installing opl3-soundfont makes it the machine's default General MIDI SoundFont, which the program's own
synthesizer and its tests take: `update-alternatives --set default-GM.sf2
/usr/share/sounds/sf2/TimGM6mb.sf2` sets it back.
"""
import argparse
import concurrent.futures
import glob
import os
import subprocess
import sys
import tempfile
import wave

import numpy

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import network_corpus as nc  # noqa: E402

RATE = 22050
EXCERPT = 20.0
RENDERERS = {
    "tune": [("fluid", "/usr/share/sounds/sf2/TimGM6mb.sf2"), ("fluid", "/usr/share/sounds/sf3/MuseScore_General.sf3")],
    "held": [("timidity", "/etc/timidity/freepats.cfg"), ("fluid", "/usr/share/sounds/sf2/sf_GMbank.sf2"),
             ("fluid", "/usr/share/sounds/sf2/OPL-3_FM_128M.sf2")],
    "fresh": [("additive", "additive_synth"), ("sox", "sox_synth")],
}
BEAT = os.path.join(HERE, "..", "beat")  # the beat benchmark's sources and synthesizer
sys.path.insert(0, BEAT)
import additive_synth  # noqa: E402
FAMILIES = [("piano", [0, 1]), ("organ", [20, 21]), ("strings", [40, 48]), ("winds", [73, 71, 65]),
            ("plucked", [24, 25, 46])]
# The melodic programs freepats holds; TiMidity++ plays the others silent, so they are moved to the
# nearest one held below them.
FREEPATS = [0, 1, 2, 4, 5, 6, 7, 8, 9, 13, 14, 15, 16, 19, 21, 23, 24, 25, 26, 27, 28, 29, 30, 32, 33, 34, 35, 36,
            37, 38, 40, 42, 44, 45, 46, 47, 48, 53, 56, 57, 58, 59, 60, 61, 64, 65, 66, 67, 68, 69, 70, 71, 72, 73,
            74, 75, 76, 79, 80, 84, 88, 94, 95, 98, 101, 102, 104, 114, 115, 120, 122, 125]


def held_program(program):
    return max(p for p in FREEPATS if p <= program)


def items_of(index, path, half=None):
    """[(name, half, family, room, renderer, notes)] of one source file; the fresh half's (half "fresh")
    alternate their renderers file by file."""
    base = os.path.splitext(os.path.basename(path))[0]
    if half is None:
        half = "tune" if index % 2 == 0 else "held"
        renderer = RENDERERS[half][(index // 2) % len(RENDERERS[half])]
    else:
        renderer = RENDERERS[half][index % len(RENDERERS[half])]
    notes = [n for n in nc.excerpt(nc.read_source(path)) if n[0] < EXCERPT + 0.5 and n[2] != nc.DRUMS]
    if not notes:
        return []
    if renderer[0] == "timidity":
        notes = [n[:5] + (held_program(n[5]),) for n in notes]
    counts = {}
    for n in notes:
        counts[n[2]] = counts.get(n[2], 0) + 1
    channel = max(counts, key=lambda c: (counts[c], -c))
    family, programs = FAMILIES[(index // 2) % len(FAMILIES)]
    program = programs[(index // 2 // len(FAMILIES)) % len(programs)]
    solo = [(s, e, 0, k, v, program) for s, e, c, k, v, _ in notes if c == channel]
    room = index % 4 in (1, 2)
    return [(base + ".several", half, "several", room, renderer, notes),
            (base + "." + family, half, family, not room, renderer, solo)]


def read_wav(path):
    with wave.open(path) as w:
        return numpy.frombuffer(w.readframes(w.getnframes()), dtype="<i2") / 32768.0


# sox's synth voice for a General MIDI program: pluck for the struck and plucked ones, square for organs and
# synth leads and pads, sawtooth for bowed ones (strings, ensembles, voices), triangle for blown ones.
def sox_voice(program):
    if 16 <= program < 24 or 80 <= program < 104:
        return "square"
    if 40 <= program < 56:
        return "sawtooth"
    if 56 <= program < 80:
        return "triangle"
    return "pluck"


def sox_synth(reference, raw):
    """The reference played one sox synth tone a note (44100 Hz): a held voice with a 10 ms attack and a 40 ms
    release, a plucked one as sox's pluck decays; velocity as level."""
    notes = nc.read_source(reference)
    out = numpy.zeros(int((max(n[1] for n in notes) + 1.0) * 44100))
    for start, end, _, key, velocity, program in notes:
        voice = sox_voice(program)
        length = max(end - start, 0.03)
        hz = 440.0 * 2.0 ** ((key - 69) / 12.0)
        tail = 0.3 if voice == "pluck" else 0.04
        command = ["sox", "-n", "-r", "44100", "-c", "1", "-t", "f32", "-", "synth", "%.4f" % (length + tail), voice,
                   "%.3f" % hz, "fade", "q", "0.01" if voice != "pluck" else "0.002", "%.4f" % (length + tail),
                   "%.4f" % tail, "vol", "%.4f" % (0.25 * (velocity / 127.0) ** 1.5)]
        tone = numpy.frombuffer(subprocess.run(command, check=True, stdout=subprocess.PIPE).stdout, dtype="<f4")
        at = int(start * 44100)
        part = tone[:max(0, len(out) - at)]
        out[at:at + len(part)] += part
    peak = numpy.max(numpy.abs(out))
    additive_synth.write_wav(raw, out / max(peak, 1e-9) * 0.4, 44100)


def render(reference, wav, renderer, room, seed):
    raw = wav + ".raw.wav"
    kind, bank = renderer
    if kind == "additive":
        seconds = max(n[1] for n in nc.read_source(reference)) + 1.0
        # At half its own level: the room's reverb must not clip.
        additive_synth.write_wav(raw, 0.5 * additive_synth.synthesize(reference, seconds))
    elif kind == "sox":
        sox_synth(reference, raw)
    elif kind == "fluid":
        subprocess.run(["fluidsynth", "-ni", "-q", "-g", "0.5", "-r", "44100", "-F", raw, bank, reference],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    else:
        # TiMidity++ would otherwise drop the silence before the first note.
        subprocess.run(["timidity", "--preserve-silence", "-c", bank, "-Ow", "-s", "44100", "-o", raw, reference], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    effects = ["reverb", "50", "50", "80"] if room else []
    subprocess.run(["sox", "-R", raw, "-r", str(RATE), "-c", "1", "-b", "16", wav] + effects + ["gain", "-n", "-3"],
                   check=True)
    os.remove(raw)
    if room:
        x = read_wav(wav)
        rng = numpy.random.default_rng(seed)
        t = numpy.arange(len(x)) / RATE
        # A slow swell and fall of up to 9 dB, and pink noise 40 to 45 dB below full scale.
        level = 10 ** (-(4.5 + 4.5 * numpy.sin(2 * numpy.pi * t / rng.uniform(6, 11) + rng.uniform(0, 6.3))) / 20)
        white = rng.standard_normal(len(x))
        pink = numpy.fft.irfft(numpy.fft.rfft(white) / numpy.sqrt(numpy.maximum(numpy.arange(len(x) // 2 + 1), 1)), len(x))
        pink *= 10 ** (-rng.uniform(40, 45) / 20) / numpy.sqrt(numpy.mean(pink ** 2))
        additive_synth.write_wav(wav, x * level + pink, RATE)


def fresh_sources(folder):
    """The fresh half's source MIDI files, written into `folder`: every fifth of freedoom's music lumps and the
    first of each dance form."""
    import dance_forms
    import meter_bench
    lumps = []
    for wad in sorted(glob.glob("/usr/share/games/doom/freedoom*.wad")):
        lumps += meter_bench.wad_music(wad, folder)
    if not lumps:
        sys.exit("no freedoom music: apt-get install -y freedoom")
    dances = [dance_forms.write_form(form, 0, folder)[0] for form in dance_forms.FORMS]
    return lumps[::5] + dances


def make(outdir, jobs, fresh=False):
    os.makedirs(outdir, exist_ok=True)
    if not nc.SOURCES:
        sys.exit("no source MIDI files: apt-get install -y planetblupi-music-midi openttd-openmsx")
    sources = fresh_sources(tempfile.mkdtemp()) if fresh else nc.SOURCES
    work, lines = [], []
    for index, path in enumerate(sources):
        for name, half, family, room, renderer, notes in items_of(index, path, "fresh" if fresh else None):
            reference = os.path.join(outdir, name + ".mid")
            nc.write_reference(notes, reference)
            work.append((reference, os.path.join(outdir, name + ".wav"), renderer, room, len(work)))
            lines.append("%s %s %s %s %s" % (name, half, family, "room" if room else "dry",
                                             os.path.basename(renderer[1])))
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        list(pool.map(lambda w: render(*w), work))
    with open(os.path.join(outdir, "items.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")
    print("%d items from %d files in %s" % (len(lines), len(sources), outdir))


def read_items(outdir, half):
    with open(os.path.join(outdir, "items.txt")) as f:
        rows = [line.split() for line in f if line.strip()]
    return [r for r in rows if half == "both" or r[1] == half]


def read_text_notes(path):
    rows = [line.split() for line in open(path) if line.strip()]
    keys = numpy.array([int(round(float(r[2]))) for r in rows], dtype=int)
    iv = numpy.array([(float(r[0]), float(r[1])) for r in rows]).reshape(-1, 2)
    return iv, 440.0 * 2.0 ** ((keys - 69) / 12.0), keys


def read_reference(path):
    """The reference's notes; of notes of one key starting within 50 ms of each other (a unison of two
    channels, which sounds as one note) only the first, ending with the longer."""
    iv, hz, keys = nc.read_notes(path, False)
    kept = []
    for i in sorted(range(len(keys)), key=lambda i: (keys[i], iv[i, 0])):
        if kept and keys[kept[-1]] == keys[i] and iv[i, 0] - iv[kept[-1], 0] < 0.05:
            iv[kept[-1], 1] = max(iv[kept[-1], 1], iv[i, 1])
            continue
        kept.append(i)
    kept.sort(key=lambda i: iv[i, 0])
    return iv[kept].reshape(-1, 2), hz[kept], keys[kept]


def scores(ref, est):
    """(onset F1, precision, recall, on+off F1, errors)."""
    if len(est[2]) == 0 or len(ref[2]) == 0:
        return 0.0, 0.0, 0.0, 0.0, nc.errors(ref, est)
    import mir_eval
    p, r, f, _ = mir_eval.transcription.precision_recall_f1_overlap(ref[0], ref[1], est[0], est[1],
                                                                    onset_tolerance=0.05, offset_ratio=None)
    _, _, both, _ = mir_eval.transcription.precision_recall_f1_overlap(ref[0], ref[1], est[0], est[1],
                                                                       onset_tolerance=0.05)
    return f, p, r, both, nc.errors(ref, est)


def run_ours(program, outdir, items, settings, tag, jobs):
    return nc.transcribe_all(program, outdir, items, settings, tag, jobs, lambda name, est: scores(
        read_reference(os.path.join(outdir, name + ".mid")), nc.read_notes(est, True)))


def run_package(modules, outdir, items, jobs):
    script = os.path.join(HERE, "package_notes.js")

    def one(item):
        name = item[0]
        out = os.path.join(outdir, name + ".package.txt")
        if not os.path.exists(out):
            subprocess.run(["node", script, modules, os.path.join(outdir, name + ".wav"), out + ".tmp"], check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            os.replace(out + ".tmp", out)
        return name, scores(read_reference(os.path.join(outdir, name + ".mid")), read_text_notes(out))

    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        return dict(pool.map(one, items))


GROUPS = [("one voice", lambda i: i[2] != "several"), ("several", lambda i: i[2] == "several")] + \
         [(f, lambda i, f=f: i[2] == f) for f, _ in FAMILIES] + \
         [("dry", lambda i: i[3] == "dry"), ("room", lambda i: i[3] == "room"), ("all", lambda i: True)]


def print_table(items, columns):
    """columns: [(label, results)]."""
    print("  %-10s %5s  %s" % ("family", "items", "  ".join("%-29s" % ("%s: onset F1 P R on+off" % label)
                                                             for label, _ in columns)))
    for group, chosen in GROUPS:
        names = [i[0] for i in items if chosen(i)]
        if not names:
            continue
        cells = []
        for _, results in columns:
            means = [numpy.mean([results[n][k] for n in names]) for k in range(4)]
            cells.append("%.3f %.3f %.3f %.3f" % tuple(means) + " " * 6)
        print("  %-10s %5d  %s" % (group, len(names), "  ".join(cells)))
    for label, results in columns:
        total = dict.fromkeys(nc.ERROR_KINDS + ("false", "missed", "end off", "found", "reference"), 0)
        for r in results.values():
            for k in total:
                total[k] += r[4][k]
        nc.print_errors("  " + label, total)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("command", choices=["make", "score"])
    parser.add_argument("args", nargs="+")
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--half", default="tune", choices=["tune", "held", "both", "fresh"])
    parser.add_argument("--set", action="append", default=[])
    parser.add_argument("--package", default="")
    parser.add_argument("--as-package", action="store_true")
    parser.add_argument("--beside", default="")
    options = parser.parse_args()
    if options.command == "make":
        make(options.args[0], options.jobs, options.half == "fresh")
        return
    program, outdir = options.args
    for half in (["tune", "held"] if options.half == "both" else [options.half]):
        items = read_items(outdir, half)
        columns = [("ours", run_ours(program, outdir, items, options.set, "ours", options.jobs))]
        if options.beside:
            columns.append(("beside", run_ours(options.beside, outdir, items, options.set, "beside", options.jobs)))
        if options.as_package:
            columns.append(("as package", run_ours(program, outdir, items, options.set + ["apNetNotes=1"], "asp",
                                                   options.jobs)))
        if options.package:
            columns.append(("package", run_package(options.package, outdir, items, options.jobs)))
        print("half %s: %d items (%s)" % (half, len(items), ", ".join(sorted({i[4] for i in items}))))
        print_table(items, columns)


if __name__ == "__main__":
    main()
