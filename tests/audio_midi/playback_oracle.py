#!/usr/bin/python3
"""A random Standard MIDI File made with mido, and the messages a note player must send for it, as mido reads
the file.

  make PATH SEED    writes the file and prints one expected message a line: "ms status data1 data2"

The file: format 1, a conductor track with tempo changes, several tracks on any channels, program changes,
notes of every MIDI key with velocities 1..127; notes of one key and channel never overlap (in any track),
though one may end where the next begins. Every event lies on a 20 ms grid (tempo and division are chosen so), so the
expected times are exact. The player's rules: a note below MIDI key 24 has no band and is not sent; before a
note on, a program change when the channel's last sent program differs (none sent at the start; a channel
without a program change plays program 0); at one time, note offs before note ons.
"""
import random
import sys

import mido

DIVISION = 500  # ticks per quarter note


def make(path, seed):
    rng = random.Random(seed)
    f = mido.MidiFile(type=1, ticks_per_beat=DIVISION)
    conductor = mido.MidiTrack()
    conductor.append(mido.MetaMessage('set_tempo', tempo=500000, time=0))  # 1 tick = 1 ms
    # Tempo changes at grid points: 2 ms or 1 ms a tick, so the grid stays whole milliseconds.
    for i in range(3):
        step = rng.randint(10, 40) * 20
        conductor.append(mido.MetaMessage('set_tempo', tempo=1000000 if i % 2 == 0 else 500000, time=step))
    f.tracks.append(conductor)

    # Over all tracks: notes of one channel and key never overlap (readers pair note ons and offs
    # differently otherwise), and one note on per channel and tick keeps program changes unambiguous.
    spans = {}      # (channel, key) -> [(start, end)] of the notes placed
    starts = set()  # (channel, tick)
    for _track in range(rng.randint(2, 4)):
        events = []  # (tick, order, msg); order puts note offs before program changes and note ons
        for _ in range(60):
            channel = rng.randint(0, 15)
            key = rng.choice([rng.randint(0, 127), rng.randint(24, 100), rng.randint(10, 30)])
            start = rng.randint(0, 150) * 20
            end = start + rng.randint(1, 20) * 20
            placed = spans.setdefault((channel, key), [])
            if (channel, start) in starts or any(s < end and e > start for s, e in placed):
                continue
            placed.append((start, end))
            starts.add((channel, start))
            if rng.random() < 0.3:
                events.append((start, 1, mido.Message('program_change', channel=channel, program=rng.randint(0, 127))))
            events.append((start, 2, mido.Message('note_on', channel=channel, note=key, velocity=rng.randint(1, 127))))
            off = (mido.Message('note_off', channel=channel, note=key, velocity=rng.randint(0, 127))
                   if rng.random() < 0.5 else mido.Message('note_on', channel=channel, note=key, velocity=0))
            events.append((end, 0, off))
        events.sort(key=lambda e: (e[0], e[1]))
        track = mido.MidiTrack()
        now = 0
        for tick, _order, msg in events:
            track.append(msg.copy(time=tick - now))
            now = tick
        f.tracks.append(track)
    f.save(path)


def expected(path):
    """The messages to send, from mido's own reading of the file (tempo-aware times)."""
    f = mido.MidiFile(path)
    now = 0.0
    program = [0] * 16
    sounding = {}
    notes = []  # (start_ms, end_ms, channel, key, velocity, program)
    for msg in f:
        now += msg.time
        ms = round(now * 1000.0)
        if msg.type == 'program_change':
            program[msg.channel] = msg.program
        elif msg.type in ('note_on', 'note_off'):
            k = (msg.channel, msg.note)
            if k in sounding:
                start, velocity, prog = sounding.pop(k)
                notes.append((start, ms, msg.channel, msg.note, velocity, prog))
            if msg.type == 'note_on' and msg.velocity > 0:
                sounding[k] = (ms, msg.velocity, program[msg.channel])
    events = []
    for start, end, channel, key, velocity, prog in notes:
        if key < 24:
            continue
        events.append((start, 1, channel, key, velocity, prog))
        events.append((end, 0, channel, key, 0, prog))
    events.sort(key=lambda e: (e[0], e[1]))
    cache = [None] * 16
    for ms, kind, channel, key, velocity, prog in events:
        if kind == 1:
            if cache[channel] != prog:
                cache[channel] = prog
                print(ms, 0xC0 + channel, prog, 0)
            print(ms, 0x90 + channel, key, velocity)
        else:
            print(ms, 0x80 + channel, key, 0)


if __name__ == '__main__':
    if sys.argv[1] != 'make':
        sys.exit('unknown command ' + sys.argv[1])
    make(sys.argv[2], int(sys.argv[3]))
    expected(sys.argv[2])
