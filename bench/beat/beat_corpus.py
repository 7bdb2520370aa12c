#!/usr/bin/python3
"""Beat tracking measured against aubiotrack on music whose beats are known.

  beat_corpus.py make OUTDIR               renders the corpus into OUTDIR: <piece>.wav (22050 Hz, mono,
                                           16-bit) and <piece>.beats (the true beat times, one a line)
  beat_corpus.py table RZ_BEATS OUTDIR [--transcribe RZ_TRANSCRIBE]
                                           runs our tracker (tools/rz-beats) and aubiotrack (aubio-tools) on
                                           every piece and prints mir_eval's beat F-measure and AMLt of both,
                                           per piece and as means of the tuning half and the held-out half,
                                           with the CPU seconds each took; with --transcribe also the note
                                           network's CPU seconds on the same audio (rz-transcribe --method 6)

The pieces: the first 40 seconds of the MIDI files of Debian's openttd-openmsx (steady and changing tempi,
4/4, 3/4, 5/4 and 6/4, with drums, and the same without their drum channel), rendered by fluidsynth with
two General MIDI SoundFonts of Debian (FluidR3_GM and TimGM6mb, taken in turn); pieces made here with mido (a waltz with a pickup, a 6/8 jig, an accelerating piece, a piece that
changes tempo, each with and without drums); and click tracks (steady, accelerating, 3/4 with accents). The
truth is each file's own tempo map: a beat on every quarter note (a dotted quarter in 6/8, 9/8 and 12/8),
counted from each time signature's bar. The pieces are split into two halves by the parity of the CRC-32 of
their source's name (a piece and its version without drums in the same half); the tracker's settings were
tuned on the first ("tune") and never on the second ("held-out").
"""
import glob
import zlib
import math
import os
import random
import resource
import subprocess
import sys
import tempfile

import mido

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "support"))
from midi_events import conductor_events, drop_messages  # noqa: E402
import mir_eval
import numpy

RATE = 22050
EXCERPT = 40.0
SOUNDFONTS = ["/usr/share/sounds/sf2/FluidR3_GM.sf2", "/usr/share/sounds/sf2/TimGM6mb.sf2"]
SOURCES = "/usr/share/games/openttd/baseset/openmsx/*.mid"


def beat_quarters(numerator, denominator):
    compound = denominator >= 8 and numerator > 3 and numerator % 3 == 0
    return (3.0 if compound else 1.0) * 4.0 / denominator


def tick_clock(midi):
    """The time in seconds of a tick of a MIDI file, from its tempo map (120 a minute before the first tempo;
    of two tempi at one tick, the later in the file)."""
    tempos = sorted(conductor_events(midi)[0], key=lambda t: t[0])
    division = midi.ticks_per_beat

    def seconds(tick):
        total, last_tick, last_tempo = 0.0, 0, 500000
        for at, tempo in tempos:
            if at > tick:
                break
            total += (at - last_tick) * last_tempo / 1e6 / division
            last_tick, last_tempo = at, tempo
        return total + (tick - last_tick) * last_tempo / 1e6 / division
    return seconds


def true_beats(path, until):
    """The beats of a MIDI file's tempo map and time signatures, in seconds, up to `until`."""
    midi = mido.MidiFile(path)
    division = midi.ticks_per_beat
    meters = [(0, 4, 4)] + conductor_events(midi)[1]
    meters.sort(key=lambda m: m[0])
    seconds = tick_clock(midi)

    beats = []
    for i, (start, numerator, denominator) in enumerate(meters):
        end = meters[i + 1][0] if i + 1 < len(meters) else math.inf
        step = beat_quarters(numerator, denominator) * division
        tick = float(start)
        while tick < end:
            t = seconds(tick)
            if t > until:
                break
            beats.append(t)
            tick += step
    return sorted(set(round(b, 6) for b in beats))


def last_note_end(path):
    now, end = 0.0, 0.0
    for message in mido.MidiFile(path):
        now += message.time
        if message.type in ("note_on", "note_off"):
            end = now
    return end


def render(mid, wav, soundfont, seconds):
    raw = wav + ".fluid.wav"
    subprocess.run(["fluidsynth", "-ni", "-q", "-g", "0.6", "-r", "44100", "-F", raw, soundfont, mid],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    subprocess.run(["sox", "-R", raw, "-r", str(RATE), "-c", "1", "-b", "16", wav, "trim", "0", str(seconds),
                    "gain", "-n", "-3"], check=True)
    os.remove(raw)


def without_drums(source, target):
    midi = mido.MidiFile(source)
    drop_messages(midi, lambda message: not message.is_meta and getattr(message, "channel", None) == 9)
    midi.save(target)


def save_events(events, division, path):
    """Writes (tick, order, message) events as a one-track MIDI file, in time order."""
    midi = mido.MidiFile(ticks_per_beat=division)
    track = mido.MidiTrack()
    midi.tracks.append(track)
    now = 0
    for at, _, message in sorted(events, key=lambda e: (e[0], e[1])):
        track.append(message.copy(time=at - now))
        now = at
    midi.save(path)


def made_piece(name, path, drums):
    """Pieces with known maps: (tempo changes as (beat, quarters a minute), meter, pickup beats)."""
    rng = random.Random(name)
    division = 480
    if name == "waltz":
        numerator, denominator, tempos, pickup, bars = 3, 4, [(0, 132)], 1, 30
    elif name == "jig":
        numerator, denominator, tempos, pickup, bars = 6, 8, [(0, 150)], 0, 32
    elif name == "accelerando":
        numerator, denominator, pickup, bars = 4, 4, 0, 24
        tempos = [(b, 90 + 60 * b / 96.0) for b in range(96)]
    else:  # "change"
        numerator, denominator, tempos, pickup, bars = 4, 4, [(0, 100), (48, 138)], 2, 24
    beat = int(beat_quarters(numerator, denominator) * division)
    unit = division * 4 // denominator
    bar = numerator * unit
    events = []  # (tick, order, message)
    # The pickup: a bar of its own length first, then whole bars.
    start = 0
    if pickup:
        events.append((0, 0, mido.MetaMessage("time_signature", numerator=pickup * beat // unit, denominator=denominator)))
        start = pickup * beat
    events.append((start, 0, mido.MetaMessage("time_signature", numerator=numerator, denominator=denominator)))
    for b, qpm in tempos:
        events.append((b * beat, 0, mido.MetaMessage("set_tempo", tempo=int(round(60e6 / (qpm * beat / division))))))
    roots = [48, 53, 55, 50, 45, 52]
    scale = [0, 2, 4, 5, 7, 9, 11, 12]
    beats_per_bar = bar // beat

    def note(tick, length, key, velocity, channel):
        events.append((tick, 2, mido.Message("note_on", channel=channel, note=key, velocity=velocity)))
        events.append((tick + length, 1, mido.Message("note_off", channel=channel, note=key, velocity=0)))

    events.append((0, 0, mido.Message("program_change", channel=0, program=rng.choice([0, 4, 24]))))
    events.append((0, 0, mido.Message("program_change", channel=1, program=rng.choice([32, 33]))))
    # Pickup melody notes.
    for i in range(pickup):
        note(i * beat, beat - 10, 72 + scale[rng.randrange(5)], 80, 0)
    for b in range(bars):
        bar_start = start + b * bar
        root = roots[(b // 2) % len(roots)]
        note(bar_start, beat * 2 - 20, root - 12, 100, 1)  # the bass on the downbeat
        if beats_per_bar > 2:
            note(bar_start + 2 * beat, beat - 20, root - 5, 85, 1)
        # Chords on the other beats, a melody over them.
        for k in range(beats_per_bar):
            if k > 0:
                for interval in (0, 4, 7):
                    note(bar_start + k * beat, beat // 2, root + interval, 60, 0)
            sub = 3 if beat == 3 * unit else 2
            for s in range(sub):
                if rng.random() < 0.7:
                    note(bar_start + k * beat + s * beat // sub, beat // sub - 10,
                         72 + scale[rng.randrange(len(scale))], 70 + (15 if s == 0 else 0), 0)
            if drums:
                note(bar_start + k * beat, 60, 36 if k == 0 else (38 if k % 2 else 42), 100 if k == 0 else 80, 9)
                for s in range(1, sub):
                    note(bar_start + k * beat + s * beat // sub, 40, 42, 55, 9)
    save_events(events, division, path)


def click_track(name, wav, beats_file):
    """Clicks with louder downbeats: steady 100, accelerating 80 to 160 a minute, 3/4 at 150."""
    duration = 30.0
    if name == "clicks-steady":
        period, accel, group = 0.6, 0.0, 4
    elif name == "clicks-accelerando":
        period, accel, group = 0.75, 1.0, 4
    else:
        period, accel, group = 0.4, 0.0, 3
    beats, t, i = [], 0.5, 0
    while t < duration - 0.5:
        beats.append(t)
        bpm = 60.0 / period * (1.0 + accel * t / duration) if accel else 60.0 / period
        t += 60.0 / bpm
        i += 1
    signal = numpy.zeros(int(duration * RATE))
    click = numpy.sin(2 * numpy.pi * 1500 * numpy.arange(400) / RATE) * numpy.exp(-numpy.arange(400) / 60.0)
    for i, b in enumerate(beats):
        at = int(b * RATE)
        signal[at:at + 400] += click * (1.0 if i % group == 0 else 0.5)
    write_wav(wav, signal)
    with open(beats_file, "w") as f:
        f.writelines(f"{b:.6f}\n" for b in beats)


def write_wav(path, signal):
    import wave
    data = numpy.clip(signal / max(1e-9, numpy.max(numpy.abs(signal))) * 0.7 * 32767, -32768, 32767).astype("<i2")
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(data.tobytes())


def make(outdir):
    os.makedirs(outdir, exist_ok=True)
    work = tempfile.mkdtemp()
    fonts = [f for f in SOUNDFONTS if os.path.exists(f)]
    jobs = []
    for index, source in enumerate(sorted(glob.glob(SOURCES))):
        stem = os.path.splitext(os.path.basename(source))[0]
        font = fonts[index % len(fonts)]
        jobs.append((stem, source, font))
        stripped = os.path.join(work, stem + "-nodrums.mid")
        without_drums(source, stripped)
        jobs.append((stem + "-nodrums", stripped, fonts[(index + 1) % len(fonts)]))
    for index, name in enumerate(["waltz", "jig", "accelerando", "change"]):
        for drums in (True, False):
            stem = f"made-{name}" + ("" if drums else "-nodrums")
            mid = os.path.join(work, stem + ".mid")
            made_piece(name, mid, drums)
            jobs.append((stem, mid, fonts[(index + drums) % len(fonts)]))
    for stem, mid, font in jobs:
        seconds = min(EXCERPT, last_note_end(mid))
        wav = os.path.join(outdir, stem + ".wav")
        render(mid, wav, font, seconds)
        with open(os.path.join(outdir, stem + ".beats"), "w") as f:
            f.writelines(f"{b:.6f}\n" for b in true_beats(mid, seconds))
    for name in ["clicks-steady", "clicks-accelerando", "clicks-waltz"]:
        click_track(name, os.path.join(outdir, name + ".wav"), os.path.join(outdir, name + ".beats"))
    print(f"{len(jobs) + 3} pieces in {outdir}")


def run_cpu(command):
    """The command's standard output and the CPU seconds it took."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    result = subprocess.run(command, check=True, capture_output=True, text=True)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return result.stdout, result.stderr, cpu


def parse_ours(text):
    """The beats rz-beats printed: none when it found none."""
    return numpy.array([float(line.split()[0]) for line in text.splitlines() if line.strip()])


def score(reference, estimated):
    reference = mir_eval.beat.trim_beats(reference)
    estimated = mir_eval.beat.trim_beats(estimated)
    f = mir_eval.beat.f_measure(reference, estimated)
    amlt = mir_eval.beat.continuity(reference, estimated)[3]
    return f, amlt


def half(stem):
    """The half of a piece: by the parity of its source's place in name order, so that a piece and its
    version without drums fall in the same half."""
    source = stem.replace("-nodrums", "")
    return "tune" if zlib.crc32(source.encode()) % 2 == 0 else "held-out"


def table(rz_beats, outdir, transcribe=None):
    pieces = sorted(os.path.splitext(os.path.basename(p))[0] for p in glob.glob(os.path.join(outdir, "*.beats")))
    rows = []
    totals = {"ours": 0.0, "aubio": 0.0, "network": 0.0}
    print(f"{'piece':34} {'half':8} {'ours F':>7} {'AMLt':>6} {'aubio F':>8} {'AMLt':>6} {'ours s':>7} {'aubio s':>8}")
    for index, stem in enumerate(pieces):
        wav = os.path.join(outdir, stem + ".wav")
        reference = numpy.loadtxt(os.path.join(outdir, stem + ".beats"), ndmin=1)
        ours_out, ours_err, _ = run_cpu([rz_beats, wav])
        ours_cpu = float(ours_err.split("cpu")[-1])
        aubio_out, _, aubio_cpu = run_cpu(["aubiotrack", "-i", wav])
        aubio = numpy.array([float(x) for x in aubio_out.split()])
        f, amlt = score(reference, parse_ours(ours_out))
        af, aamlt = score(reference, aubio)
        totals["ours"] += ours_cpu
        totals["aubio"] += aubio_cpu
        if transcribe:
            with tempfile.TemporaryDirectory() as tmp:
                _, _, cpu = run_cpu([transcribe, wav, os.path.join(tmp, "out.mid"), "--method", "6"])
                totals["network"] += cpu
        rows.append((stem, half(stem), f, amlt, af, aamlt))
        print(f"{stem:34} {half(stem):8} {f:7.3f} {amlt:6.3f} {af:8.3f} {aamlt:6.3f} {ours_cpu:7.3f} {aubio_cpu:8.3f}")
    for name in ("tune", "held-out", "all"):
        chosen = [r for r in rows if name == "all" or r[1] == name]
        if not chosen:
            continue
        means = [numpy.mean([r[k] for r in chosen]) for k in (2, 3, 4, 5)]
        print(f"{'mean ' + name:34} {len(chosen):8d} {means[0]:7.3f} {means[1]:6.3f} {means[2]:8.3f} {means[3]:6.3f}")
    line = f"CPU seconds: ours {totals['ours']:.3f} (the tracker alone), aubiotrack {totals['aubio']:.3f} (the whole program)"
    if transcribe:
        line += f", the note network {totals['network']:.3f} (rz-transcribe --method 6, the whole program)"
    print(line)


def main(argv):
    if len(argv) >= 2 and argv[0] == "make":
        make(argv[1])
    elif len(argv) >= 3 and argv[0] == "table":
        transcribe = argv[argv.index("--transcribe") + 1] if "--transcribe" in argv else None
        table(argv[1], argv[2], transcribe)
    else:
        print(__doc__, file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
