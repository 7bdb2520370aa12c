#!/usr/bin/python3
"""Standard MIDI Files for the document tests, read and made with mido.

  notes PATH             the notes of the file, one per line: "start_ms end_ms midi_note velocity channel",
                         channel 0 to 15, times from mido's tempo-aware reading; then "tempo US" for the
                         first tempo event when there is one
  make PATH SEED         writes a random format 1 file (two note tracks, tempo changes, programs) and a
                         copy of it wrapped in RIFF RMID at PATH.rmi, then prints its notes as above
"""
import random
import struct
import sys

import mido


def notes_of(path):
    f = mido.MidiFile(path)
    now = 0.0
    sounding = {}
    found = []
    tempo = None
    for msg in f:
        now += msg.time
        if msg.type == 'set_tempo' and tempo is None:
            tempo = msg.tempo
        if msg.type == 'note_on' and msg.velocity > 0:
            sounding[(msg.channel, msg.note)] = (now, msg.velocity)
        elif msg.type in ('note_off', 'note_on') and (msg.channel, msg.note) in sounding:
            start, velocity = sounding.pop((msg.channel, msg.note))
            found.append((start * 1000, now * 1000, msg.note, velocity, msg.channel))
    for n in sorted(found):
        print('%.3f %.3f %d %d %d' % n)
    if tempo is not None:
        print('tempo %d' % tempo)


def make(path, seed):
    rng = random.Random(seed)
    f = mido.MidiFile(type=1, ticks_per_beat=rng.choice([96, 120, 480, 960]))
    conductor = mido.MidiTrack()
    conductor.append(mido.MetaMessage('set_tempo', tempo=rng.randint(300000, 900000), time=0))
    conductor.append(mido.MetaMessage('set_tempo', tempo=rng.randint(300000, 900000), time=rng.randint(100, 4000)))
    f.tracks.append(conductor)
    # One channel per track, so that the notes pair up the same way for any reader.
    for track, channel in enumerate(rng.sample(range(16), 2)):
        t = mido.MidiTrack()
        t.append(mido.MetaMessage('track_name', name='voice %d' % track, time=0))
        t.append(mido.Message('program_change', channel=channel, program=rng.randint(0, 127), time=0))
        for _ in range(rng.randint(10, 30)):
            note = rng.randint(24, 107)
            t.append(mido.Message('note_on', channel=channel, note=note, velocity=rng.randint(1, 127),
                                  time=rng.randint(0, 500)))
            t.append(mido.Message('note_off', channel=channel, note=note, velocity=64, time=rng.randint(1, 700)))
        f.tracks.append(t)
    f.save(path)
    with open(path, 'rb') as smf:
        data = smf.read()
    body = b'RMID' + b'data' + struct.pack('<I', len(data)) + data
    with open(path + '.rmi', 'wb') as rmi:
        rmi.write(b'RIFF' + struct.pack('<I', len(body)) + body)
    notes_of(path)


if __name__ == '__main__':
    if sys.argv[1] == 'notes':
        notes_of(sys.argv[2])
    elif sys.argv[1] == 'make':
        make(sys.argv[2], int(sys.argv[3]))
    else:
        sys.exit('unknown command')
