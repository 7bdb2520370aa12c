#!/usr/bin/python3
"""The network's notes of sounds whose notes are known, through rz-transcribe.

network_notes.py TOOL FOLDER CASE... makes each case's sound in FOLDER (tones made by sox, or MIDI files
written with mido and rendered by FluidSynth with TimGM6mb, or with FluidR3 where the case names it), runs
TOOL on it with the method of the note network (the settings after "--set" in the case, NAME=VALUE,...),
and prints one JSON line a case:
  notes: the notes it wrote, [start s, end s, key, bent (0/1)];
  truth: the notes played, [start s, end s, key];
  found / missed / false: mir_eval's match of onsets within 50 ms and pitches within 50 cents;
  ends: of the notes found, how many also end within 50 ms of the played end (or 20 % of its length);
  end_errors: of the notes found, in the played notes' order, the written end less the played end (s);
  matched: the played notes found; own: for each played note, the start of the first written note of its
  key while it sounds (-1: none) and the share of its time such notes cover; bent: the notes of a played key, starting while it sounds, that
  carry a bend.
A case is NAME or NAME@SETTINGS, e.g. keys-piano@apNetNotes=1.
"""
import json
import os
import subprocess
import sys

import mido
import mir_eval
import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
from music_material import RATE, render, write_midi  # noqa: E402


def sox(path, *effects):
    subprocess.run(["sox", "-n", "-r", str(RATE), "-c", "1", "-b", "16", path] + list(effects), check=True)


def partials(count, f0=440.0):
    """sox's synth of a tone of `count` harmonics of f0, each half the one below, mixed to one channel."""
    tones = []
    for k in range(1, count + 1):
        tones += ["sine", str(f0 * k)]
    return ["synth", "3"] + tones + ["remix", "-"] + ["gain", "-n", "-6", "pad", "0.5", "0.5"]


def rendered(folder, notes, program, soundfont=None):
    reference = os.path.join(folder, "played.mid")
    write_midi([(s, e - s, k, v) for s, e, k, v in notes], reference, program)
    wav = os.path.join(folder, "in.wav")
    if soundfont:
        render(reference, wav, soundfont)
    else:
        render(reference, wav)
    return wav, [(s, e, k) for s, e, k, _ in notes]


def in_room(folder, dry):
    wet = os.path.join(folder, "room.wav")
    subprocess.run(["sox", dry, wet, "reverb", "50", "50", "80"], check=True)
    return wet


def case(name, folder):
    """The input WAV and the notes played in it."""
    wav = os.path.join(folder, "in.wav")
    if name == "sine":  # a steady tone from the very first sample to the last
        sox(wav, "synth", "3", "sine", "440", "gain", "-6")
        return wav, [(0.0, 3.0, 69)]
    if name == "sine-padded":
        sox(wav, "synth", "3", "sine", "440", "gain", "-6", "pad", "0.5", "0.5")
        return wav, [(0.5, 3.5, 69)]
    if name.startswith("partials-"):
        sox(wav, *partials(int(name.split("-")[1])))
        return wav, [(0.5, 3.5, 69)]
    if name.startswith("saw-"):  # a sawtooth (every harmonic) on a key, 2 s
        key = int(name.split("-")[1])
        sox(wav, "synth", "2", "sawtooth", "%.4f" % (440 * 2 ** ((key - 69) / 12)), "gain", "-n", "-6", "pad", "0.5", "0.5")
        return wav, [(0.5, 2.5, key)]
    if name.startswith("sinekey-"):
        key = int(name.split("-")[1])
        sox(wav, "synth", "2", "sine", "%.4f" % (440 * 2 ** ((key - 69) / 12)), "gain", "-n", "-6", "pad", "0.5", "0.5")
        return wav, [(0.5, 2.5, key)]
    if name.startswith("piano-"):  # one key of a piano SoundFont, held 1.5 s
        key = int(name.split("-")[1])
        return rendered(folder, [(0.5, 2.0, key, 100)], 0)
    if name == "trill":  # a piano trill of 67 and 69, 70 ms a note
        return rendered(folder, [(0.5 + 0.07 * i, 0.5 + 0.07 * (i + 1), 67 + 2 * (i % 2), 90) for i in range(24)], 0)
    if name == "repeats":  # a piano key struck again every 120 ms
        return rendered(folder, [(0.5 + 0.12 * i, 0.5 + 0.12 * (i + 1) - 0.01, 64, 90) for i in range(12)], 0)
    if name in ("organ-repeats", "bass-repeats"):  # a key struck again soon after it was let go, in a room
        program, key, length, gap = (20, 68, 0.25, 0.03) if name == "organ-repeats" else (33, 31, 0.12, 0.12)
        notes = [(0.5 + (length + gap) * i, 0.5 + (length + gap) * i + length, key, 100) for i in range(4)]
        dry, truth = rendered(folder, notes, program)
        sox_room = os.path.join(folder, "room.wav")
        subprocess.run(["sox", dry, sox_room, "reverb", "50", "50", "80"], check=True)
        return sox_room, truth
    if name in ("boogie-bass", "boogie-bass-changes"):  # a bass's low note and its octave in turn, in a room
        program, lows = (32, [36] * 8) if name == "boogie-bass" else (35, [36, 36, 41, 41, 43, 43, 36, 36])
        notes = []
        for i, key in enumerate(lows):
            start = 0.5 + 0.52 * i
            notes += [(start, start + 0.26, key, 100), (start + 0.26, start + 0.39, key + 12, 100)]
        dry, truth = rendered(folder, notes, program)
        sox_room = os.path.join(folder, "room.wav")
        subprocess.run(["sox", dry, sox_room, "reverb", "50", "50", "80"], check=True)
        return sox_room, truth
    if name == "octaves":  # played octaves: struck with the lower note, struck on their own, outlasting it
        return rendered(folder, [(0.5, 1.5, 48, 100), (0.5, 1.5, 60, 80), (2.0, 3.5, 48, 90), (2.4, 4.0, 60, 100),
                                 (4.5, 5.3, 55, 100), (4.5, 6.3, 67, 70), (6.8, 7.8, 43, 100), (6.8, 7.8, 55, 90),
                                 (6.8, 7.8, 67, 80)], 0)
    if name == "organ-chords":  # in tune: reed organ chords
        chords = [(60, 64, 67), (57, 60, 64), (62, 65, 69), (55, 59, 62, 67)]
        return rendered(folder, [(0.5 + 1.2 * i, 1.6 + 1.2 * i, k, 90) for i, c in enumerate(chords) for k in c], 20)
    if name == "reverb":  # a tone that stops in a room: its tail rings on 12 dB and more below it
        sox(wav, "synth", "1.5", "sine", "440", "gain", "-n", "-6", "pad", "0.5", "1.0", "reverb", "50", "50", "80")
        return wav, [(0.5, 2.0, 69)]
    if name == "clarinet":  # short notes apart, each with the release the synthesizer renders after it
        keys = [60, 64, 67, 72, 67, 64]
        return rendered(folder, [(0.5 + 0.6 * i, 0.85 + 0.6 * i, k, 90) for i, k in enumerate(keys)], 71)
    if name.startswith("legato-"):  # a scale up and down, each note bowed or blown on into the next
        keys = [60, 62, 64, 65, 67, 69, 71, 72, 71, 69, 67, 65]
        return rendered(folder, [(0.5 + 0.4 * i, 0.9 + 0.4 * i, k, 90) for i, k in enumerate(keys)],
                        int(name.split("-")[1]))
    if name == "swells":  # tones that swell in over 0.35 s (a half sine), as a bow or a breath brings them in
        keys, parts = [57, 60, 64, 69, 72, 76], []
        for i, key in enumerate(keys):
            part = os.path.join(folder, "swell%d.wav" % i)
            sox(part, "synth", "0.8", "sine", "%.4f" % (440 * 2 ** ((key - 69) / 12)), "fade", "h", "0.35", "0.8", "0.05",
                "gain", "-n", "-6", "pad", "0", "0.2")
            parts.append(part)
        subprocess.run(["sox"] + parts + [wav, "pad", "0.5", "0.5"], check=True)
        return wav, [(0.5 + i, 1.3 + i, key) for i, key in enumerate(keys)]
    if name == "bass-lead-ins":  # a synth bass's F1 struck six times, its attack heard before its onset
        return rendered(folder, [(0.5 + 0.6 * i, 0.85 + 0.6 * i, 29, 100) for i in range(6)], 38)
    if name == "harp":  # in tune: a harp's arpeggios, each note ringing on
        keys = [48, 52, 55, 60, 64, 67, 72, 67, 64, 60, 55, 52] * 2
        return rendered(folder, [(0.5 + 0.2 * i, 0.5 + 0.2 * i + 0.8, k, 90) for i, k in enumerate(keys)], 46)
    if name == "held-chords":  # chords held over a broken-chord bass, on FluidR3's piano
        chords = [((73, 76, 81), 45), ((78, 81, 86), 38), ((80, 83, 88), 40), ((73, 76, 81), 45), ((74, 78, 81), 50),
                  ((76, 80, 83), 40), ((69, 73, 76), 45), ((71, 74, 78), 47), ((72, 76, 79), 48), ((77, 81, 84), 41),
                  ((79, 83, 86), 43), ((72, 76, 79), 48)]
        notes = []
        for i, (chord, bass) in enumerate(chords):
            start = 0.5 + 1.5 * i
            notes += [(start, start + 1.49, k, 90) for k in chord]
            notes += [(start + 0.375 * j, start + 0.375 * j + 0.37, bass + step, 76 if j == 0 else 62)
                      for j, step in enumerate((0, 7, 12, 7))]
        return rendered(folder, notes, 0, "/usr/share/sounds/sf2/FluidR3_GM.sf2")
    if name == "chord-over-bass":  # chords held 0.83 s over a bass octave held 1.4 s, on MuseScore General's piano
        notes = []
        for i, root in enumerate([43, 45, 47, 48, 50, 52, 53, 55]):
            start = 0.5 + 2.0 * i
            notes.append((start, start + 1.4, root - 12, 100))
            notes += [(start, start + 0.83, root + step, 90) for step in (16, 19, 24)]
        return rendered(folder, notes, 0, "/usr/share/sounds/sf3/MuseScore_General.sf3")
    if name == "reed-line":  # an accordion's low line of short notes, in a room
        keys = [45, 48, 46, 45, 43, 45, 46, 45, 46, 48, 50, 48, 53, 55, 53, 50, 53, 55, 57] * 2
        dry, truth = rendered(folder, [(0.5 + 0.2 * i, 0.7 + 0.2 * i, k, 100) for i, k in enumerate(keys)], 21)
        return in_room(folder, dry), truth
    raise SystemExit("unknown case " + name)


def written(path):
    """(start, end, key, bent) of every note of a MIDI file; bent when its channel's bend moves from the
    centre while it sounds."""
    mid = mido.MidiFile(path)
    now, sounding, notes, bends = 0.0, {}, [], {c: [] for c in range(16)}
    for msg in mid:
        now += msg.time
        if msg.type == "pitchwheel":
            bends[msg.channel].append((now, msg.pitch))
        elif msg.type == "note_on" and msg.velocity > 0:
            sounding[(msg.channel, msg.note)] = now
        elif msg.type in ("note_off", "note_on"):
            start = sounding.pop((msg.channel, msg.note), None)
            if start is not None:
                notes.append([start, now, msg.note, msg.channel])
    out = []
    for start, end, key, channel in sorted(notes):
        bent = any(start <= t < end and p != 0 for t, p in bends[channel])
        out.append([round(start, 3), round(end, 3), key, int(bent)])
    return out


def main():
    tool, folder = sys.argv[1:3]
    for spec in sys.argv[3:]:
        name, _, settings = spec.partition("@")
        work = os.path.join(folder, spec.replace("@", "_").replace("=", "").replace(",", "_"))
        os.makedirs(work, exist_ok=True)
        wav, truth = case(name, work)
        out = os.path.join(work, "out.mid")
        command = [tool, wav, out, "--method", "6"]
        for s in filter(None, settings.split(",")):
            command += ["--set", s]
        subprocess.run(command, check=True, capture_output=True)
        notes = written(out)
        ref_iv = np.array([t[:2] for t in truth], dtype=float).reshape(-1, 2)
        ref_hz = 440.0 * 2.0 ** ((np.array([t[2] for t in truth]) - 69) / 12.0)
        est_iv = np.array([n[:2] for n in notes], dtype=float).reshape(-1, 2)
        est_hz = 440.0 * 2.0 ** ((np.array([n[2] for n in notes]) - 69) / 12.0)
        found = ends = 0
        matched, end_errors = [], []
        if len(notes):
            pairs = mir_eval.transcription.match_notes(ref_iv, ref_hz, est_iv, est_hz, onset_tolerance=0.05,
                                                       offset_ratio=None)
            found = len(pairs)
            matched = sorted(int(r) for r, _ in pairs)
            end_errors = [round(est_iv[e][1] - ref_iv[r][1], 3) for r, e in sorted(pairs)]
            ends = len(mir_eval.transcription.match_notes(ref_iv, ref_hz, est_iv, est_hz, onset_tolerance=0.05,
                                                          offset_ratio=0.2, offset_min_tolerance=0.05))
        # The played notes' own keys: the first note of each while it sounds, and the share of its time covered.
        own = []
        for s, e, k in truth:
            mine = [n for n in notes if n[2] == k and n[0] < e and n[1] > s]
            own.append([min([n[0] for n in mine], default=-1),
                        round(sum(min(n[1], e) - max(n[0], s) for n in mine) / (e - s), 3)])
        print(json.dumps({"case": spec, "notes": notes, "truth": truth, "found": found, "missed": len(truth) - found,
                          "false": len(notes) - found, "ends": ends, "end_errors": end_errors, "matched": matched,
                          "own": own,
                          "bent": sum(n[3] for n in notes if any(k == n[2] and s <= n[0] < e for s, e, k in truth))}))


if __name__ == "__main__":
    main()
