#!/usr/bin/python3
"""The pitch a MIDI file's bends imply against the pitch played, every 10 ms.

network_bends.py TOOL CASE FOLDER [SET...] makes the sound of CASE in FOLDER (synthesized here with numpy,
or rendered by FluidSynth from a MIDI file with bends), runs TOOL (rz-transcribe) on it with the method of
the note network and the settings SET (NAME=VALUE), reads the MIDI file it wrote with mido, and prints one
JSON line: for every 10 ms where a played voice sounds (50 ms from its ends, and from the ends of the written
notes near its pitch, kept out), the pitch of the written note nearest it (its key plus its channel's bend, with the bend range its RPN 0 set), and:
  worst: the largest error in cents, voice by voice, at the times a note sounds;
  covered: the share of those times where some note sounds within a semitone of the voice;
  bends: the pitch-bend events; nonzero: those away from the centre; ranges: the RPN 0 settings;
  shared: bend events on a channel while two of its notes sound;
  listed: whether the tool's --list names every note's key and channel as the MIDI file writes them.
"""
import json
import os
import subprocess
import sys
import wave

import mido
import numpy as np

RATE = 22050
STEP = 0.01
EDGE = 0.05


def write_wav(path, samples):
    data = (np.clip(samples, -1, 1) * 32000).astype("<i2")
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(data.tobytes())


def synth(curve, start, length, harmonics=(1, 0.5, 0.3, 0.2, 0.1), total=None):
    """A tone whose MIDI pitch follows curve(t) (t from the tone's start), and its voice: (start, end, curve)."""
    t = np.arange(int(length * RATE)) / RATE
    freq = 440 * 2 ** ((curve(t) - 69) / 12)
    phase = 2 * np.pi * np.cumsum(freq) / RATE
    x = sum(a * np.sin((k + 1) * phase) for k, a in enumerate(harmonics) if (k + 1) * freq.max() < RATE / 2)
    x *= 0.25 * np.minimum(1, np.minimum(t / 0.02, (length - t) / 0.05))
    out = np.zeros(int((total or start + length + 0.3) * RATE))
    first = int(start * RATE)
    out[first:first + len(x)] += x
    return out, (start, start + length, curve)


def voice(curve, start, length):
    """A voice-like tone: harmonics falling 12 dB an octave, shaped by the formants of "aah"."""
    t = np.arange(int(length * RATE)) / RATE
    freq = 440 * 2 ** ((curve(t) - 69) / 12)
    phase = 2 * np.pi * np.cumsum(freq) / RATE
    x = np.zeros(len(t))
    for k in range(1, 40):
        f = k * freq
        gain = sum(a / (1 + ((f - c) / w) ** 2) for c, w, a in ((700, 110, 1.0), (1220, 120, 0.5), (2600, 160, 0.25)))
        x += np.where(f < RATE / 2, gain / k, 0) * np.sin(k * phase)
    x *= 0.3 / np.max(np.abs(x)) * np.minimum(1, np.minimum(t / 0.05, (length - t) / 0.08))
    out = np.zeros(int((start + length + 0.3) * RATE))
    first = int(start * RATE)
    out[first:first + len(x)] += x
    return out, (start, start + length, curve)


def mix(parts):
    n = max(len(p[0]) for p in parts)
    out = np.zeros(n)
    for x, _ in parts:
        out[: len(x)] += x
    return out, [v for _, v in parts]


def render(folder, program, notes):
    """A MIDI file of one channel with the program, its notes (start, length, key, bend curve in
    semitones of t from the note's start) and a bend every 5 ms, rendered by FluidSynth; its voices."""
    mid = mido.MidiFile(ticks_per_beat=480)
    track = mido.MidiTrack()
    mid.tracks.append(track)
    events = [(0.0, mido.Message("program_change", program=program, channel=0))]
    for c, v in ((101, 0), (100, 0), (6, 2), (38, 0)):
        events.append((0.0, mido.Message("control_change", control=c, value=v, channel=0)))
    voices = []
    for start, length, key, bend in notes:
        events.append((start, mido.Message("note_on", note=key, velocity=100, channel=0)))
        events.append((start + length, mido.Message("note_off", note=key, velocity=0, channel=0)))
        for t in np.arange(0, length, 0.005):
            value = int(round(np.clip(bend(t) / 2 * 8192, -8192, 8191)))
            events.append((start + t, mido.Message("pitchwheel", pitch=value, channel=0)))
        voices.append((start, start + length, lambda t, k=key, b=bend: k + b(t)))
    events.sort(key=lambda e: e[0])
    now = 0
    for at, msg in events:  # 120 bpm: 960 ticks a second
        tick = int(round(at * 960))
        track.append(msg.copy(time=tick - now))
        now = tick
    path = os.path.join(folder, "played.mid")
    mid.save(path)
    wav = os.path.join(folder, "in.wav")
    subprocess.run(["fluidsynth", "-ni", "-g", "0.6", "-r", str(RATE), "-F", wav, SOUNDFONT, path],
                   check=True, capture_output=True)
    # The sample's own vibrato and the synthesizer's ways make the sound's pitch other than the file's: the
    # truth is the pitch aubio hears (YIN over 2048 samples, its times half a window late), where it lies
    # within a semitone of the file's.
    heard = subprocess.run(["aubiopitch", "-i", wav, "-p", "yinfft", "-B", "2048", "-H", "220", "-u", "midi",
                            "-s", "-50"], check=True, capture_output=True, text=True).stdout.split()
    track = np.array([float(v) for v in heard]).reshape(-1, 2)
    track[:, 0] -= 1024 / RATE

    def measured(start, played):
        def curve(t):
            at = start + t
            pitch = track[np.argmin(np.abs(track[:, 0] - at)), 1]
            return pitch if pitch > 0 and abs(pitch - played(t)) < 1 else np.nan
        return curve

    return wav, [(a, b, measured(a, c)) for a, b, c in voices]


SOUNDFONT = "/usr/share/sounds/sf2/TimGM6mb.sf2"


def case(name, folder):
    """The input WAV and its voices (start, end, pitch curve of t from the start)."""
    wav = os.path.join(folder, "in.wav")
    if name == "glide":  # a semitone up over a second
        x, voices = mix([synth(lambda t: 60 + np.clip((t - 0.5) / 1.0, 0, 1), 0.3, 2.5)])
    elif name == "glide2":  # two semitones up over a second: within the bend range, one note
        x, voices = mix([synth(lambda t: 60 + 2 * np.clip((t - 0.5) / 1.0, 0, 1), 0.3, 2.5)])
    elif name == "vibrato60":  # +-60 cents at 5.5 Hz: it crosses the keys beside it, one note
        x, voices = mix([synth(lambda t: 67 + 0.6 * np.sin(2 * np.pi * 5.5 * t), 0.3, 3.0)])
    elif name == "vibrato":  # +-30 cents at 5.5 Hz
        x, voices = mix([synth(lambda t: 67 + 0.3 * np.sin(2 * np.pi * 5.5 * t), 0.3, 2.5)])
    elif name == "steady":
        x, voices = mix([synth(lambda t: 64 + 0 * t, 0.3, 2.0)])
    elif name == "apart":  # two overlapping notes bending apart
        x, voices = mix([synth(lambda t: 60 + 0.7 * np.clip((t - 0.4) / 1.2, 0, 1), 0.3, 2.2, total=3.0),
                         synth(lambda t: 67 - 0.7 * np.clip((t - 0.2) / 1.2, 0, 1), 0.8, 2.0, total=3.0)])
    elif name == "lowest":  # B0, the lowest key the bands lack
        x, voices = mix([synth(lambda t: 23 + 0 * t, 0.3, 2.0)])
    elif name == "highest":  # C8, the highest key, above the bands: struck, dying away
        t = np.arange(int(1.5 * RATE)) / RATE
        x = 0.5 * np.sin(2 * np.pi * 4186.009 * t) * np.exp(-3 * t) * np.minimum(1, np.minimum(t / 0.01, (1.5 - t) / 0.05))
        x = np.concatenate([np.zeros(int(0.3 * RATE)), x, np.zeros(int(0.3 * RATE))])
        voices = [(0.3, 1.8, lambda t: 108 + 0 * t)]
    elif name == "violin":  # rendered by FluidSynth, with vibrato and a slide; its pitch as aubio hears it
        return render(folder, 40, [(0.3, 1.5, 69, lambda t: 0.25 * np.sin(2 * np.pi * 5.5 * t)),
                                   (2.0, 1.5, 64, lambda t: np.clip((t - 0.3) / 0.6, 0, 1) - 1)])
    elif name == "voice":  # a sung "aah": pulses through three formants, vibrato, a slide to the next note
        x, voices = mix([voice(lambda t: 62 + 0.3 * np.sin(2 * np.pi * 5.5 * t) * np.minimum(1, t / 0.3), 0.3, 1.6),
                         voice(lambda t: 62 + 3 * np.clip((t - 0.1) / 0.25, 0, 1) + 0.25 * np.sin(2 * np.pi * 6 * t), 1.9, 1.6)])
    else:
        raise SystemExit("unknown case " + name)
    write_wav(wav, x)
    return wav, voices


def written_notes(path):
    """(start, end, key, channel, [(time, semitones)] bends of its channel) of every note, in seconds."""
    mid = mido.MidiFile(path)
    now = 0.0
    tempo = 500000
    bends = {c: [(0.0, 0.0)] for c in range(16)}
    ranges = {c: 2.0 for c in range(16)}
    rpn = {c: (127, 127) for c in range(16)}
    sounding, notes, stats = {}, [], {"bends": 0, "nonzero": 0, "ranges": 0}
    for msg in mido.merge_tracks(mid.tracks):
        now += mido.tick2second(msg.time, mid.ticks_per_beat, tempo)
        if msg.type == "set_tempo":
            tempo = msg.tempo
        elif msg.type == "control_change":
            c = msg.channel
            if msg.control == 101:
                rpn[c] = (msg.value, rpn[c][1])
            elif msg.control == 100:
                rpn[c] = (rpn[c][0], msg.value)
            elif msg.control == 6 and rpn[c] == (0, 0):
                ranges[c] = float(msg.value)
                stats["ranges"] += 1
        elif msg.type == "pitchwheel":
            bends[msg.channel].append((now, msg.pitch / 8192 * ranges[msg.channel]))
            stats["bends"] += 1
            stats["nonzero"] += msg.pitch != 0
        elif msg.type == "note_on" and msg.velocity > 0:
            sounding[(msg.channel, msg.note)] = now
        elif msg.type in ("note_off", "note_on"):
            start = sounding.pop((msg.channel, msg.note), None)
            if start is not None:
                notes.append((start, now, msg.note, msg.channel))
    return notes, bends, stats


def bend_at(events, t):
    value = 0.0
    for at, v in events:
        if at > t:
            break
        value = v
    return value


def main():
    tool, name, folder = sys.argv[1:4]
    wav, voices = case(name, folder)
    out = os.path.join(folder, "out.mid")
    command = [tool, wav, out, "--method", "6", "--list"]
    for s in sys.argv[4:]:
        command += ["--set", s]
    run = subprocess.run(command, check=True, capture_output=True, text=True)
    notes, bends, stats = written_notes(out)
    listed = sorted((int(f[2]), int(f[5])) for f in (line.split() for line in run.stdout.splitlines()) if len(f) == 6)
    worst, steps, covered, shared = 0.0, 0, 0, 0
    for start, end, curve in voices:
        for t in np.arange(start + EDGE, end - EDGE, STEP):
            truth = float(curve(t - start))
            if np.isnan(truth):
                continue
            steps += 1
            # Where a note of the voice ends and the next begins (a slide passing keys), the times near the
            # change are left out as the voice's own ends are.
            if any(abs(t - n[0]) < EDGE or abs(t - n[1]) < EDGE for n in notes if abs(n[2] - truth) < 1.5):
                continue
            heard = [n[2] + bend_at(bends[n[3]], t) for n in notes if n[0] <= t < n[1]]
            near = [p for p in heard if abs(p - truth) < 1.0]
            if not near:
                continue
            covered += 1
            worst = max(worst, 100 * min(abs(p - truth) for p in near))
    # Two notes sounding together on one channel share its bend: a bend event while both sound.
    for i, a in enumerate(notes):
        for b in notes[i + 1:]:
            if a[3] == b[3] and max(a[0], b[0]) < min(a[1], b[1]):
                shared += sum(max(a[0], b[0]) <= at < min(a[1], b[1]) for at, _ in bends[a[3]][1:])
    print(json.dumps({"worst": round(worst, 1), "covered": round(covered / max(steps, 1), 3), "notes": len(notes),
                      "keys": sorted({n[2] for n in notes}), "shared": shared,
                      "listed": int(listed == sorted((n[2], n[3] + 1) for n in notes)), **stats}))


if __name__ == "__main__":
    main()
