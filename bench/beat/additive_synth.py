#!/usr/bin/python3
"""A small additive synthesizer for the beat benchmark: a MIDI file to a mono WAV file, with no SoundFont.

  additive_synth.py IN.mid OUT.wav [SECONDS]

Every note is a sum of harmonics with an envelope of its instrument's kind (General MIDI program families):
struck and plucked kinds decay (their upper harmonics faster), bowed, blown and organ kinds hold with a
slow attack and, past their first 0.2 s, a vibrato of about 5.5 a second; drums (channel 10) are noise
bursts and a falling sine. It sounds like none of the SoundFonts the benchmark's other renderers play, which
is what it is for. The caller adds the room (sox `reverb`)."""
import math
import sys
import wave

import mido
import numpy

RATE = 44100

# kind: (harmonic amplitudes, attack s, decay time s (None: held), release s, vibrato depth in semitones)
KINDS = {
    "struck": ([1.0, 0.5, 0.33, 0.2, 0.12, 0.08], 0.004, 0.9, 0.08, 0.0),
    "plucked": ([1.0, 0.7, 0.45, 0.3, 0.2, 0.12, 0.08], 0.003, 0.5, 0.05, 0.0),
    "bass": ([1.0, 0.6, 0.25, 0.1], 0.006, 0.8, 0.06, 0.0),
    "organ": ([1.0, 0.0, 0.5, 0.0, 0.25, 0.0, 0.12], 0.02, None, 0.05, 0.0),
    "bowed": ([1.0, 0.55, 0.4, 0.3, 0.22, 0.16, 0.1, 0.07], 0.07, None, 0.12, 0.12),
    "blown": ([1.0, 0.25, 0.12, 0.05], 0.04, None, 0.08, 0.08),
}


def kind_of(program):
    if program < 16:
        return "struck"  # pianos, chromatic percussion
    if program < 24:
        return "organ"
    if program < 32:
        return "plucked"  # guitars
    if program < 40:
        return "bass"
    if program < 56:
        return "bowed"  # strings, ensembles, voices
    if program < 80:
        return "blown"  # brass, reeds, pipes
    if program < 104:
        return "organ"  # synth leads and pads
    return "plucked"


def notes_of(path, seconds):
    """(start s, end s, key, velocity, program, channel) of every note of a MIDI file starting before `seconds`."""
    midi = mido.MidiFile(path)
    programs, sounding, notes = {}, {}, []
    now = 0.0
    for message in midi:  # merged tracks, times in seconds through the tempo map
        now += message.time
        if message.type == "program_change":
            programs[message.channel] = message.program
        elif message.type == "note_on" and message.velocity > 0:
            sounding.setdefault((message.channel, message.note), []).append((now, message.velocity))
        elif message.type in ("note_on", "note_off"):
            started = sounding.get((message.channel, message.note))
            if started:
                start, velocity = started.pop(0)
                notes.append((start, now, message.note, velocity, programs.get(message.channel, 0), message.channel))
    return [n for n in notes if n[0] < seconds]


def tone(length, key, velocity, kind, rng):
    harmonics, attack, decay, release, vibrato = KINDS[kind]
    held = max(length, 0.03)
    total = held + release
    t = numpy.arange(int(total * RATE)) / RATE
    frequency = 440.0 * 2 ** ((key - 69) / 12.0)
    phase_offset = rng.uniform(0, 2 * math.pi)
    if vibrato:
        depth = numpy.clip((t - 0.2) / 0.3, 0, 1) * vibrato
        bend = 2 ** (depth * numpy.sin(2 * math.pi * 5.5 * t + phase_offset) / 12.0)
        phase = 2 * math.pi * frequency * numpy.cumsum(bend) / RATE
    else:
        phase = 2 * math.pi * frequency * t
    out = numpy.zeros_like(t)
    for h, amplitude in enumerate(harmonics, start=1):
        if amplitude == 0 or frequency * h > RATE / 2.2:
            continue
        partial = amplitude * numpy.sin(h * phase + phase_offset * h)
        if decay is not None:
            partial *= numpy.exp(-t * h ** 0.7 / decay * (440.0 / max(frequency, 55.0)) ** 0.3)
        out += partial
    envelope = numpy.clip(t / attack, 0, 1)
    envelope *= numpy.where(t > held, numpy.exp(-(t - held) / (release / 4)), 1.0)
    return out * envelope * (velocity / 127.0) ** 1.5


def drum(key, velocity, rng):
    length = 0.35 if key in (35, 36) else 0.2
    t = numpy.arange(int(length * RATE)) / RATE
    if key in (35, 36):  # bass drum: a falling sine
        sound = numpy.sin(2 * math.pi * (55 * t + 60 * (1 - numpy.exp(-t * 30)) / 30)) * numpy.exp(-t * 12)
    else:
        noise = rng.standard_normal(len(t))
        if key in (42, 44, 46, 49, 51, 57):  # cymbals: the noise's top, short
            noise = numpy.diff(noise, prepend=0.0)
            sound = 0.4 * noise * numpy.exp(-t * (40 if key == 42 else 12))
        else:  # snares, toms, hand drums: noise over a short sine
            sound = 0.5 * noise * numpy.exp(-t * 25) + numpy.sin(2 * math.pi * 190 * t) * numpy.exp(-t * 30)
    return sound * (velocity / 127.0) ** 1.5


def synthesize(path, seconds):
    rng = numpy.random.default_rng(len(path))
    notes = notes_of(path, seconds)
    out = numpy.zeros(int((seconds + 2.0) * RATE))
    for start, end, key, velocity, program, channel in notes:
        sound = drum(key, velocity, rng) if channel == 9 else tone(end - start, key, velocity, kind_of(program), rng)
        at = int(start * RATE)
        part = sound[:max(0, len(out) - at)]
        out[at:at + len(part)] += part
    out = out[:int(seconds * RATE)]
    peak = numpy.max(numpy.abs(out)) if len(out) else 0.0
    return out / peak * 0.8 if peak > 0 else out


def write_wav(path, signal, rate=RATE):
    """16-bit mono WAV of a signal in -1..1 (clipped there)."""
    with wave.open(path, "wb") as f:
        f.setnchannels(1)
        f.setsampwidth(2)
        f.setframerate(rate)
        f.writeframes((numpy.clip(signal, -1, 1) * 32767).astype("<i2").tobytes())


if __name__ == "__main__":
    write_wav(sys.argv[2], synthesize(sys.argv[1], float(sys.argv[3]) if len(sys.argv) > 3 else 30.0))
