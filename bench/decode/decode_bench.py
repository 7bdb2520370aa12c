"""What the decoding benchmarks share: their music (a MIDI file of piano chords, a bass line and a melody over
strings, written with mido and rendered in stereo at 44.1 kHz by FluidSynth with the TimGM6mb SoundFont),
the CPU time of one run of a program, and the rounds and the table of ours against a peer's."""
import os
import random
import subprocess
import sys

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


def render_music(folder, minutes):
    """The music as a 16-bit WAV file in folder, normalised to -1 dB; returns its path."""
    mid = os.path.join(folder, "music.mid")
    raw = os.path.join(folder, "music.raw.wav")
    wav = os.path.join(folder, "music.wav")
    write_music(mid, minutes)
    quiet = {"stdout": subprocess.DEVNULL, "check": True}
    subprocess.run(["fluidsynth", "-ni", "-q", "-g", "0.5", "-r", "44100", "-F", raw, SOUNDFONT, mid], **quiet)
    subprocess.run(["sox", "-D", raw, "-b", "16", wav, "gain", "-n", "-1"], **quiet)
    os.remove(raw)
    return wav


def cpu_seconds(command):
    """CPU seconds (user + system) of one run of the command; exits when it fails."""
    with open(os.devnull, "wb") as null:
        child = subprocess.Popen(command, stdout=null, stderr=null)
        _, status, usage = os.wait4(child.pid, 0)
    child.returncode = os.waitstatus_to_exitcode(status)
    if child.returncode != 0:
        sys.exit("failed: " + " ".join(command))
    return usage.ru_utime + usage.ru_stime


def time_rounds(cases, rounds, after_round=None):
    """Runs every case (name, our command, the peer's command) of both programs one after the other, round
    after round, so that both see the same load; after_round, when given, is called after each round.
    Returns the CPU seconds of each case's runs: {name: (ours, peer's)}."""
    times = {name: ([], []) for name, _, _ in cases}
    for _ in range(rounds):
        for name, ours, peer in cases:
            times[name][0].append(cpu_seconds(ours))
            times[name][1].append(cpu_seconds(peer))
        if after_round:
            after_round()
    return times


def print_table(title, peer, times, width):
    """The title, then a line a case: the best of its rounds for each program, the ratio ours / peer's
    (below 1: we are faster) and the per-round ratios; the case names in a column of width characters."""
    print(title)
    print(f"{'case':<{width}} {'rz-decode':>10} {peer:>10} {'ratio':>7}   per-round ratios")
    for name, (ours, theirs) in times.items():
        rounds = " ".join(f"{o / p:.3f}" for o, p in zip(ours, theirs))
        print(f"{name:<{width}} {min(ours):>10.3f} {min(theirs):>10.3f} {min(ours) / min(theirs):>7.3f}   {rounds}")
