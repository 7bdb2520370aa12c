#!/usr/bin/python3
"""How far the live road's pitch bends lie from the offline network's bends of the same sound, and both from
the pitch played; live_network.py prints these figures for its pieces and these tones at each delay, this
script alone for one delay.

Each input is played by rz-live (the note network, bends on as the settings have them by default) through the
"Virtual WAV Source" at real-time pace, and transcribed offline by rz-transcribe --method 6. Every 10 ms where
an offline note sounds (50 ms from its ends kept out), the pitch it implies (its key plus its channel's bend,
in the range its RPN 0 set) is compared with that of the live note of a key within two semitones whose
implied pitch lies nearest (within a semitone: a note of the key beside an unbent note is another note,
not a bend's error), in cents: once for the recording (rz-live's MIDI file) and once for what went
out on the MIDI output (rz-live --sent), each message taken back to the time of the sound it stands for by
its note's own delay (its note-on's time less its onset). "covered": the share of the offline notes' times
that a live note was there to compare. For the tones, whose played pitch is known, the same every 10 ms of
each played voice against the played pitch, for the offline notes, the live ones, and the peer: aubiopitch
(aubio-tools, YIN in the frequency domain over 2048 samples, its times half a window late, the whole file
offline and monophonic; where it hears a pitch within a semitone of the one played).

Tones with bends (glides and vibratos: synthesized by tests/recognition/network_bends.py, one glide by sox)
and the piano pieces of live_network_input.py. The tuning half holds the tones the live bends were built and
tested on (the vibrato of +-30 cents, the glide of two semitones, sox's glide from A4 to B4) and the tuning
pieces; the held-out half tones never looked at for the live road (a semitone's glide, a vibrato of +-60
cents crossing the keys beside it, two notes bending apart, a FluidSynth violin with vibrato and a slide, a
sung "aah" with a slide) and the held-out pieces (another renderer).

usage: taskset -c 6-7 bench/realtime/live_bends.py BUILD [--delay S] [--seconds S] [--folder DIR]
  BUILD: the build folder whose tools/rz-live and tools/rz-transcribe run.
Packages: those of live_network_input.py and network_bends.py (python3-numpy, fluidsynth, aubio-tools).
"""
import argparse
import importlib.util
import os
import subprocess
import tempfile

import mido
import numpy

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))

TONES = [("vibrato", "tuning"), ("glide2", "tuning"), ("sox-glide", "tuning"),
         ("glide", "held-out"), ("vibrato60", "held-out"), ("apart", "held-out"), ("violin", "held-out"),
         ("voice", "held-out")]
HALVES = ("tuning", "held-out")


def make_tones(folder):
    """(name, half, wav, voices) of each tone: its played voices as (start, end, MIDI pitch of t from start)."""
    spec = importlib.util.spec_from_file_location("network_bends", os.path.join(ROOT, "tests", "recognition", "network_bends.py"))
    cases = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(cases)
    out = []
    for name, half in TONES:
        sub = os.path.join(folder, name)
        os.makedirs(sub, exist_ok=True)
        if name == "sox-glide":
            wav = os.path.join(sub, "in.wav")
            subprocess.run(["sox", "-D", "-n", "-r", "22050", "-c", "1", "-b", "16", wav, "synth", "2", "sine", "440-494",
                            "pad", "0.3", "0.3"], check=True)
            voices = [(0.3, 2.3, lambda t: 69 + 12 * numpy.log2((440 + 27 * t) / 440))]
        else:
            wav, voices = cases.case(name, sub)
        out.append((name, half, wav, voices))
    return out


class Notes:
    """Notes [start, end, key, bends] with each note's bends [(time, semitones)] from its start on."""

    def __init__(self):
        self.notes = []

    @staticmethod
    def pitch(note, t):
        value = 0.0
        for at, semitones in note[3]:
            if at > t:
                break
            value = semitones
        return note[2] + value

    def nearest(self, t, pitch):
        """The implied pitch nearest `pitch` of the notes sounding at t, or None when none lies within a
        semitone of it (a note of the key beside an unbent one is another note, not a bend's error)."""
        best = None
        for note in self.notes:
            if note[0] <= t < note[1] and abs(note[2] - pitch) <= 2.5:
                p = self.pitch(note, t)
                if best is None or abs(p - pitch) < abs(best - pitch):
                    best = p
        return best if best is not None and abs(best - pitch) < 1 else None


def from_messages(messages):
    """Notes of (time, status, data1, data2) messages: each note takes its channel's bends while it sounds,
    its channel's bend at its start first; the range is what RPN 0 set (2 semitones until then)."""
    out = Notes()
    ranges, rpn, bend, sounding = {}, {}, {}, {}
    for t, status, d1, d2 in messages:
        kind, channel = status & 0xF0, status & 0x0F
        if kind == 0xB0:
            if d1 in (101, 100):
                rpn.setdefault(channel, {})[d1] = d2
            elif d1 == 6 and rpn.get(channel, {}).get(101) == 0 and rpn.get(channel, {}).get(100) == 0:
                ranges[channel] = d2
        elif kind == 0xE0:
            bend[channel] = ((d1 | d2 << 7) - 8192) / 8192 * ranges.get(channel, 2)
            for note in sounding.get(channel, {}).values():
                note[3].append((t, bend[channel]))
        elif kind == 0x90 and d2 > 0:
            note = [t, None, d1, [(t, bend.get(channel, 0.0))]]
            sounding.setdefault(channel, {})[d1] = note
            out.notes.append(note)
        elif kind in (0x80, 0x90):
            note = sounding.get(channel, {}).pop(d1, None)
            if note:
                note[1] = t
    for note in out.notes:
        if note[1] is None:
            note[1] = messages[-1][0] if messages else note[0]
    return out


def midi_file_notes(path):
    messages, now = [], 0.0
    for m in mido.MidiFile(path):
        now += m.time
        if m.type == "note_on":
            messages.append((now, 0x90 | m.channel, m.note, m.velocity))
        elif m.type == "note_off":
            messages.append((now, 0x80 | m.channel, m.note, 0))
        elif m.type == "control_change":
            messages.append((now, 0xB0 | m.channel, m.control, m.value))
        elif m.type == "pitchwheel":
            value = m.pitch + 8192
            messages.append((now, 0xE0 | m.channel, value & 0x7F, value >> 7))
    return from_messages(messages)


def sent_notes(sent_path, ons):
    """The MIDI output's notes (rz-live --sent) at the times of the sound: each note and its bends moved back
    by its note's delay (its note-on's time less the onset rz-live printed for it: `ons`, (onset, on, key))."""
    messages = []
    for line in open(sent_path):
        t, hex_message = line.split()
        m = int(hex_message, 16)
        messages.append((float(t), m & 0xFF, (m >> 8) & 0x7F, (m >> 16) & 0x7F))
    notes = from_messages(messages)
    for note in notes.notes:
        delay = next((on - onset for onset, on, key in ons if key == note[2] and abs(on - note[0]) < 0.003), None)
        if delay is None:
            continue
        note[0] -= delay
        note[1] -= delay
        note[3] = [(t - delay, v) for t, v in note[3]]
    return notes


def against_offline(offline, live, step=0.01, edge=0.05):
    """Cents between each offline note's implied pitch and the nearest live one's, every step; the times looked
    at."""
    out, looked = [], 0
    for note in offline.notes:
        for t in numpy.arange(note[0] + edge, note[1] - edge, step):
            looked += 1
            pitch = Notes.pitch(note, t)
            best = live.nearest(t, pitch)
            if best is not None:
                out.append(abs(best - pitch) * 100)
    return out, looked


def against_played(voices, estimate, step=0.01, edge=0.05):
    """Cents between each played voice's pitch and the nearest estimate (a function of time and the pitch
    played, or None where it has none), every step; the times looked at."""
    out, looked = [], 0
    for start, end, curve in voices:
        for t in numpy.arange(start + edge, end - edge, step):
            played = float(curve(t - start))
            if not numpy.isfinite(played):
                continue
            looked += 1
            best = estimate(t, played)
            if best is not None:
                out.append(abs(best - played) * 100)
    return out, looked


def aubio_pitch(wav):
    """aubiopitch's track of a file: a function of (time, pitch played) giving its MIDI pitch, None unvoiced."""
    heard = subprocess.run(["aubiopitch", "-i", wav, "-p", "yinfft", "-B", "2048", "-H", "256", "-u", "midi"],
                           check=True, capture_output=True, text=True).stdout.split()
    track = numpy.array([float(v) for v in heard]).reshape(-1, 2)
    track[:, 0] -= 1024 / 22050

    def at(t, played):
        value = track[numpy.argmin(numpy.abs(track[:, 0] - t)), 1]
        return value if value > 0 and abs(value - played) < 1 else None
    return at


class Figures:
    """The differences gathered per (half, kind), kind "tones" or "pieces"."""

    def __init__(self):
        self.rows = {}

    def add(self, half, kind, what, differences, looked):
        entry = self.rows.setdefault((half, kind), {}).setdefault(what, [[], 0])
        entry[0] += differences
        entry[1] += looked

    def cell(self, half, kind, what):
        d, looked = self.rows.get((half, kind), {}).get(what, [[], 0])
        if not d:
            return f"{'-':>20}"
        return f"{numpy.mean(d):6.1f} / {numpy.percentile(d, 95):5.1f} ({len(d) / max(looked, 1):.2f})"


def measure(build, wav, base, delay, offline, figures, half, kind, voices=None):
    """Plays wav through rz-live and adds its bends' differences to figures; offline: the offline notes."""
    from live_network import run_live
    live_path, sent_path = f"{base}.live{delay}.mid", f"{base}.sent{delay}.txt"
    ons, _, _ = run_live(build, wav, live_path, delay, ("--sent", sent_path))
    recorded, sent = midi_file_notes(live_path), sent_notes(sent_path, ons)
    figures.add(half, kind, "recording", *against_offline(offline, recorded))
    figures.add(half, kind, "output", *against_offline(offline, sent))
    if voices:
        figures.add(half, kind, "offline/played", *against_played(voices, offline.nearest))
        figures.add(half, kind, "recording/played", *against_played(voices, recorded.nearest))
        figures.add(half, kind, "output/played", *against_played(voices, sent.nearest))
        figures.add(half, kind, "aubiopitch/played", *against_played(voices, aubio_pitch(wav)))


def offline_notes(build, wav, base):
    path = base + ".offline.mid"
    subprocess.run([os.path.join(build, "tools", "rz-transcribe"), wav, path, "--method", "6"], check=True,
                   capture_output=True)
    return midi_file_notes(path)


def print_figures(delays):
    """delays: {delay: Figures}."""
    print("\nbends: cents, mean / 95th percentile (share of the times covered: a pitch within a semitone); against "
          "the offline network's notes every 10 ms of them, and for the tones against the pitch played every 10 ms of it")
    print(f"{'delay s':>7} {'half':9} {'cases':7} {'recording':>20} {'output':>20} {'offline/played':>20} "
          f"{'recording/played':>20} {'output/played':>20} {'aubiopitch/played':>20}")
    for delay, f in delays.items():
        for half in HALVES:
            for kind in ("tones", "pieces"):
                print(f"{delay:7.2f} {half:9} {kind:7} " + " ".join(
                    f.cell(half, kind, w) for w in ("recording", "output", "offline/played", "recording/played",
                                                     "output/played", "aubiopitch/played")), flush=True)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("build")
    p.add_argument("--delay", type=float, default=1.0)
    p.add_argument("--seconds", type=float, default=20)
    p.add_argument("--folder")
    a = p.parse_args()
    folder = a.folder or tempfile.mkdtemp(prefix="rz-live-bends-")
    subprocess.run(["/usr/bin/python3", os.path.join(HERE, "live_network_input.py"), folder, str(a.seconds)], check=True)
    print(f"load average at start: {open('/proc/loadavg').read().strip()}; cores allowed: {len(os.sched_getaffinity(0))}")
    figures = Figures()
    for name, half, wav, voices in make_tones(folder):
        base = os.path.splitext(wav)[0]
        measure(a.build, wav, base, a.delay, offline_notes(a.build, wav, base), figures, half, "tones", voices)
    for line in open(os.path.join(folder, "truth.txt")):
        name, half = line.split()
        wav = os.path.join(folder, name + ".wav")
        base = os.path.join(folder, name)
        measure(a.build, wav, base, a.delay, offline_notes(a.build, wav, base), figures, half, "pieces")
    print_figures({a.delay: figures})


if __name__ == "__main__":
    main()
