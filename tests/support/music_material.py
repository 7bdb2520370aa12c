"""Music for the transcription tests and benchmarks: notes written as a MIDI file with mido, rendered by
fluidsynth with the TimGM6mb General MIDI SoundFont from Debian, and read back as mir_eval's intervals
and pitches. Every step is repeatable, so the same material, and the same figures, come out every time."""
import os
import subprocess

import mido

RATE = 22050
SOUNDFONT = "/usr/share/sounds/sf2/TimGM6mb.sf2"


def hz(note):
    return 440.0 * 2.0 ** ((note - 69) / 12.0)


def write_midi(notes, path, program=0):
    """A one-track MIDI file of (start s, duration s, MIDI note, velocity) notes at 480 ticks per quarter
    and 120 bpm: 960 ticks a second."""
    events = []
    for start, duration, note, velocity in notes:
        events.append((round(start * 960), 1, note, velocity))
        events.append((round((start + duration) * 960), 0, note, 0))
    events.sort(key=lambda e: (e[0], e[1], e[2]))
    midi = mido.MidiFile(ticks_per_beat=480)
    track = mido.MidiTrack()
    midi.tracks.append(track)
    track.append(mido.MetaMessage("set_tempo", tempo=500000, time=0))
    track.append(mido.Message("program_change", program=program, time=0))
    now = 0
    for tick, on, note, velocity in events:
        kind = "note_on" if on else "note_off"
        track.append(mido.Message(kind, note=note, velocity=velocity, time=tick - now))
        now = tick
    midi.save(path)


def render(reference, wav, soundfont=SOUNDFONT):
    """The MIDI file as fluidsynth plays it (with TimGM6mb unless another SoundFont is named), as a WAV file
    of RATE Hz, mono, 16-bit, normalised to -3 dB."""
    raw = wav + ".fluid.wav"
    subprocess.run(["fluidsynth", "-ni", "-q", "-g", "0.6", "-r", "44100", "-F", raw, soundfont, reference],
                   check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["sox", "-R", raw, "-r", str(RATE), "-c", "1", "-b", "16", wav, "gain", "-n", "-3"], check=True)
    os.remove(raw)


def read_notes(path):
    """Intervals in seconds and pitches in Hz of every sounding note of a MIDI file."""
    import numpy  # here: a run that only writes or renders material does without it
    open_notes = {}
    intervals, pitches = [], []
    now = 0.0
    for message in mido.MidiFile(path):
        now += message.time
        if message.type == "note_on" and message.velocity > 0:
            open_notes.setdefault((message.channel, message.note), []).append(now)
        elif message.type in ("note_off", "note_on"):
            starts = open_notes.get((message.channel, message.note))
            if starts:
                start = starts.pop(0)
                if now > start:
                    intervals.append((start, now))
                    pitches.append(hz(message.note))
    return numpy.array(intervals).reshape(-1, 2), numpy.array(pitches)
