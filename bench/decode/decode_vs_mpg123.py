#!/usr/bin/python3
"""rz-decode against mpg123, end to end: each decodes the same MP3 (lame, joint stereo) and MP2 (twolame,
joint stereo), both 44.1 kHz, into a WAV file, and the two mono mix-downs (rz-decode --channels 1 beside
mpg123 -m). The material is a few minutes of music: a MIDI file of piano chords, a bass line and a melody
over strings (mido), rendered in stereo by FluidSynth with the TimGM6mb SoundFont.

Each round runs every case of both programs one after the other, so that both see the same load; a run's
time is the CPU time of the child, user + system, from the kernel's account (os.wait4). A case reports the
best of its rounds for each program and the ratio ours / mpg123 (below 1: we are faster), and the spread
of the per-round ratios. Run it on one core, e.g.
  taskset -c 3 /usr/bin/python3 bench/decode/decode_vs_mpg123.py build/ci/tools/rz-decode [--rounds 3]
    [--minutes 3] [--folder DIR]
"""
import argparse
import os
import random
import shutil
import subprocess
import sys
import tempfile

import mido

SOUNDFONT = "/usr/share/sounds/sf2/TimGM6mb.sf2"
TICKS = 480  # per beat, 120 beats a minute


def write_music(path, minutes):
    """Four-beat bars of a chord progression: piano chords on each beat, a bass note per half bar, a
    melody in eighths and a held string chord, each instrument panned to its own place."""
    rng = random.Random(35)
    progression = [(48, [0, 4, 7]), (45, [0, 3, 7]), (41, [0, 4, 7]), (43, [0, 4, 7, 10])]
    parts = {0: (0, 40), 1: (32, 64), 2: (73, 90), 3: (48, 100)}  # channel: (program, pan)
    events = []  # (tick, on, channel, key, velocity)

    def note(start, length, channel, key, velocity):
        events.append((start, 1, channel, key, velocity))
        events.append((start + length, 0, channel, key, 0))

    bars = int(minutes * 60 / 2)
    for bar in range(bars):
        root, chord = progression[bar % len(progression)]
        t0 = bar * 4 * TICKS
        for beat in range(4):
            for k in chord:
                note(t0 + beat * TICKS, TICKS - 40, 0, root + 12 + k, 70 + rng.randint(0, 20))
        note(t0, 2 * TICKS - 20, 1, root - 12, 90)
        note(t0 + 2 * TICKS, 2 * TICKS - 20, 1, root - 12 + 7, 85)
        for eighth in range(8):
            if rng.random() < 0.8:
                key = root + 24 + rng.choice(chord + [2, 9])
                note(t0 + eighth * TICKS // 2, TICKS // 2 - 10, 2, key, 80 + rng.randint(0, 25))
        for k in chord[:3]:
            note(t0, 4 * TICKS - 10, 3, root + k, 50)

    track = mido.MidiTrack()
    track.append(mido.MetaMessage("set_tempo", tempo=500000, time=0))
    for channel, (program, pan) in parts.items():
        track.append(mido.Message("program_change", program=program, channel=channel, time=0))
        track.append(mido.Message("control_change", control=10, value=pan, channel=channel, time=0))
    last = 0
    for tick, on, channel, key, velocity in sorted(events, key=lambda e: (e[0], e[1])):
        kind = "note_on" if on else "note_off"
        track.append(mido.Message(kind, note=key, velocity=velocity, channel=channel, time=tick - last))
        last = tick
    midi = mido.MidiFile(ticks_per_beat=TICKS)
    midi.tracks.append(track)
    midi.save(path)


def make_material(folder, minutes):
    mid = os.path.join(folder, "music.mid")
    raw = os.path.join(folder, "music.raw.wav")
    wav = os.path.join(folder, "music.wav")
    write_music(mid, minutes)
    quiet = {"stdout": subprocess.DEVNULL, "check": True}
    subprocess.run(["fluidsynth", "-ni", "-q", "-g", "0.5", "-r", "44100", "-F", raw, SOUNDFONT, mid], **quiet)
    subprocess.run(["sox", "-D", raw, "-b", "16", wav, "gain", "-n", "-1"], **quiet)
    os.remove(raw)
    mp3 = os.path.join(folder, "music.mp3")
    mp2 = os.path.join(folder, "music.mp2")
    subprocess.run(["lame", "--quiet", "-m", "j", "-b", "192", wav, mp3], **quiet)
    subprocess.run(["twolame", "--quiet", "-m", "j", "-b", "224", wav, mp2], **quiet)
    return mp3, mp2


def cpu_seconds(command):
    """CPU seconds (user + system) of one run of the command; exits when it fails."""
    with open(os.devnull, "wb") as null:
        child = subprocess.Popen(command, stdout=null, stderr=null)
        _, status, usage = os.wait4(child.pid, 0)
    child.returncode = os.waitstatus_to_exitcode(status)
    if child.returncode != 0:
        sys.exit("failed: " + " ".join(command))
    return usage.ru_utime + usage.ru_stime


def main():
    parser = argparse.ArgumentParser(description="rz-decode against mpg123, CPU time of WAV writing")
    parser.add_argument("rz_decode")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--minutes", type=float, default=3.0)
    parser.add_argument("--folder", help="keep the material and outputs here (made when missing)")
    args = parser.parse_args()

    folder = args.folder or tempfile.mkdtemp(prefix="rz-bench-decode-")
    os.makedirs(folder, exist_ok=True)
    try:
        mp3 = os.path.join(folder, "music.mp3")
        mp2 = os.path.join(folder, "music.mp2")
        if not (os.path.exists(mp3) and os.path.exists(mp2)):
            mp3, mp2 = make_material(folder, args.minutes)
        ours_out = os.path.join(folder, "ours.wav")
        peer_out = os.path.join(folder, "mpg123.wav")
        cases = []
        for name, path in (("MP3 stereo", mp3), ("MP2 stereo", mp2)):
            cases.append((name, [args.rz_decode, path, ours_out], ["mpg123", "-q", "-w", peer_out, path]))
        for name, path in (("MP3 mono mix", mp3), ("MP2 mono mix", mp2)):
            cases.append((name, [args.rz_decode, path, ours_out, "--channels", "1"],
                          ["mpg123", "-q", "-m", "-w", peer_out, path]))

        times = {name: ([], []) for name, _, _ in cases}
        for _ in range(args.rounds):
            for name, ours, peer in cases:
                times[name][0].append(cpu_seconds(ours))
                times[name][1].append(cpu_seconds(peer))

        print(f"rz-decode against mpg123 -w, CPU seconds (user + system), best of {args.rounds} rounds")
        print(f"{'case':<14} {'rz-decode':>10} {'mpg123':>10} {'ratio':>7}   per-round ratios")
        for name, _, _ in cases:
            ours, peer = times[name]
            rounds = " ".join(f"{o / p:.3f}" for o, p in zip(ours, peer))
            print(f"{name:<14} {min(ours):>10.3f} {min(peer):>10.3f} {min(ours) / min(peer):>7.3f}   {rounds}")
    finally:
        if not args.folder:
            shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
