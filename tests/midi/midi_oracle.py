#!/usr/bin/python3
"""Independent Standard MIDI Files and what they hold, for the MIDI tests, made and read with mido.

  random PATH SEED FORMAT DIVISION [SMPTE_HIGH SMPTE_LOW] [events|notes]
                                     writes a random file: several tracks, running status (mido's writer
                                     uses it), tempo changes, every kind of channel message, meta events,
                                     system exclusive, long delta times; notes pair up per track, key and
                                     channel without overlapping. With SMPTE_HIGH and SMPTE_LOW the header
                                     gets that SMPTE division; with events or notes, prints them as below
  events PATH [FPS TPF]              the merged events as mido reads them, one per line:
                                     "status data1 data2 length track ms", ms from mido's tempo-aware
                                     seconds; with FPS and TPF the file is SMPTE-timed and ms is
                                     tick * 1000 / (FPS * TPF)
  notes PATH [FPS TPF]               the notes the file holds: "start_ms end_ms midi_note velocity program
                                     track channel" (track numbered as the importer numbers chunks)
  stacked PATH SEED                  writes a drum-like file at 120 ticks per quarter note and 120 per minute
                                     in which one key is often struck two or three times at one tick, then
                                     released: the note ons that real drum and game music stacks; every
                                     other note lasts at least two ticks
  dump PATH                          every track as mido reads it: "track tick status data1 data2 text"
  header PATH                        "type ticks_per_beat tracks"
"""
import random
import sys
from fractions import Fraction

import mido


def random_track(rng, name, channels, with_tempo, n_events):
    track = mido.MidiTrack()
    if name is not None:
        track.append(mido.MetaMessage('track_name', name=name, time=0))
    open_notes = {}
    for _ in range(n_events):
        delta = rng.choice([0, 0, 0, 1, 7, rng.randint(0, 127), rng.randint(128, 960), rng.randint(0, 40000)])
        ch = rng.choice(channels)
        kind = rng.random()
        if kind < 0.45:
            key = rng.randint(0, 127)
            if (key, ch) in open_notes:
                if rng.random() < 0.5:
                    msg = mido.Message('note_off', channel=ch, note=key, velocity=rng.randint(0, 127), time=delta)
                else:
                    msg = mido.Message('note_on', channel=ch, note=key, velocity=0, time=delta)
                del open_notes[(key, ch)]
            else:
                msg = mido.Message('note_on', channel=ch, note=key, velocity=rng.randint(1, 127), time=delta)
                open_notes[(key, ch)] = True
        elif kind < 0.55:
            msg = mido.Message('program_change', channel=ch, program=rng.randint(0, 127), time=delta)
        elif kind < 0.62:
            msg = mido.Message('control_change', channel=ch, control=rng.randint(0, 119), value=rng.randint(0, 127),
                               time=delta)
        elif kind < 0.66:
            msg = mido.Message('pitchwheel', channel=ch, pitch=rng.randint(-8192, 8191), time=delta)
        elif kind < 0.69:
            msg = mido.Message('aftertouch', channel=ch, value=rng.randint(0, 127), time=delta)
        elif kind < 0.72:
            msg = mido.Message('polytouch', channel=ch, note=rng.randint(0, 127), value=rng.randint(0, 127), time=delta)
        elif kind < 0.75:
            msg = mido.Message('sysex', data=[rng.randint(0, 127) for _ in range(rng.randint(0, 300))], time=delta)
        elif kind < 0.78:
            msg = mido.MetaMessage('text', text='t' * rng.randint(0, 200), time=delta)
        elif kind < 0.80:
            msg = mido.MetaMessage('marker', text='m', time=delta)
        elif kind < 0.90 and with_tempo:
            msg = mido.MetaMessage('set_tempo', tempo=rng.randint(100000, 2000000), time=delta)
        else:
            msg = mido.Message('control_change', channel=ch, control=7, value=rng.randint(0, 127), time=delta)
        track.append(msg)
    for (key, ch) in list(open_notes):
        track.append(mido.Message('note_off', channel=ch, note=key, velocity=64, time=rng.randint(0, 500)))
    return track


def write_random(path, seed, fmt, division):
    rng = random.Random(seed)
    f = mido.MidiFile(type=fmt, ticks_per_beat=division)
    if fmt == 0:
        t = random_track(rng, 'Solo', list(range(16)), True, 300)
        t.insert(0, mido.MetaMessage('set_tempo', tempo=rng.randint(200000, 1200000), time=0))
        t.insert(0, mido.MetaMessage('copyright', text='(c) oracle', time=0))
        f.tracks.append(t)
    else:
        conductor = mido.MidiTrack()
        conductor.append(mido.MetaMessage('track_name', name='Conductor', time=0))
        conductor.append(mido.MetaMessage('copyright', text='(c) oracle', time=0))
        conductor.append(mido.MetaMessage('time_signature', numerator=3, denominator=8, time=0))
        conductor.append(mido.MetaMessage('key_signature', key='Eb', time=0))
        conductor.append(mido.MetaMessage('set_tempo', tempo=rng.randint(200000, 1200000), time=0))
        for _ in range(60):
            conductor.append(mido.MetaMessage('set_tempo', tempo=rng.randint(150000, 1500000),
                                              time=rng.randint(0, 3000)))
        f.tracks.append(conductor)
        for i in range(rng.randint(2, 5)):
            chans = [rng.randint(0, 15)] if rng.random() < 0.5 else list(range(16))
            f.tracks.append(random_track(rng, 'Track %d' % (i + 1), chans, fmt == 2, 150))
    f.save(path)


def write_stacked(path, seed):
    rng = random.Random(seed)
    f = mido.MidiFile(type=1, ticks_per_beat=120)
    conductor = mido.MidiTrack()
    conductor.append(mido.MetaMessage('set_tempo', tempo=500000, time=0))
    f.tracks.append(conductor)
    for channels, keys in (([9], [36, 38, 42, 46]), ([0, 1], [60, 62, 64])):
        events = []  # (tick, order, message): at one tick, in the order drawn
        for step in range(120):
            tick = step * 12 + rng.choice([0, 0, 1, 5])
            ch = rng.choice(channels)
            key = rng.choice(keys)
            strikes = rng.choice([1, 2, 2, 3])
            for _ in range(strikes):
                velocity = rng.randint(1, 127)
                events.append((tick, len(events), mido.Message('note_on', channel=ch, note=key, velocity=velocity)))
            for _ in range(strikes):
                off = tick + rng.randint(2, 30)
                if rng.random() < 0.5:
                    msg = mido.Message('note_off', channel=ch, note=key, velocity=64)
                else:
                    msg = mido.Message('note_on', channel=ch, note=key, velocity=0)
                events.append((off, len(events), msg))
        events.sort(key=lambda e: (e[0], e[1]))
        track = mido.MidiTrack()
        last = 0
        for tick, _order, msg in events:
            track.append(msg.copy(time=tick - last))
            last = tick
        f.tracks.append(track)
    f.save(path)


def smpte_args(args):
    return (int(args[0]), int(args[1])) if len(args) >= 2 else None


def set_smpte_division(path, high, low):
    """Gives the file an SMPTE division; returns (frames per second, ticks per frame) as the reader counts
    them: 29 frames count as 30, and 0 ticks per frame as 100 ticks per second."""
    data = bytearray(open(path, 'rb').read())
    data[12], data[13] = high, low
    open(path, 'wb').write(bytes(data))
    fps = 256 - high
    if fps == 29:
        fps = 30
    return (fps, low) if low else (100, 1)


def merged(f):
    """The events of all tracks in one list, in mido's merge order, with their chunk index and tick."""
    items = []
    for index, track in enumerate(f.tracks):
        tick = 0
        for msg in track:
            tick += msg.time
            items.append((tick, index, msg))
    items.sort(key=lambda item: item[0])  # stable: lower track first on equal ticks, as mido merges
    return [item for item in items if not (item[2].is_meta and item[2].type == 'end_of_track')]


def timed_events(path, smpte):
    """(ms, chunk index, msg): times from mido's own tempo-aware iteration, or from the SMPTE rate."""
    f = mido.MidiFile(path)
    ours = merged(f)
    if smpte:
        fps, tpf = smpte
        return [(float(Fraction(tick * 1000, fps * tpf)), index, msg) for tick, index, msg in ours]
    f.type = 1  # mido iterates type 2 files only as merged type 1; the reader merges them the same way
    seconds = 0.0
    timed = []
    for msg in f:
        seconds += msg.time
        if msg.is_meta and msg.type == 'end_of_track':
            continue
        timed.append((seconds * 1000.0, msg))
    assert len(timed) == len(ours), (len(timed), len(ours))
    result = []
    for (ms, msg), (_tick, index, mine) in zip(timed, ours):
        assert msg.bytes() == mine.bytes() if not msg.is_meta else msg.type == mine.type
        result.append((ms, index, mine))
    return result


def describe(msg):
    if msg.is_meta:
        data = msg.bytes()
        # FF type, the length as a variable-length quantity, then the data
        i = 2
        while data[i] & 0x80:
            i += 1
        return 0xFF, data[1], 0, len(data) - i - 1
    if msg.type == 'sysex':
        return 0xF0, 0, 0, len(msg.data) + 1  # the data and its closing F7
    b = msg.bytes()
    return b[0], b[1], (b[2] if len(b) > 2 else 0), 0


def print_events(path, smpte):
    for ms, index, msg in timed_events(path, smpte):
        status, d1, d2, length = describe(msg)
        print(status, d1, d2, length, index, repr(ms))


def print_notes(path, smpte):
    f = mido.MidiFile(path)
    n_tracks = len(f.tracks)
    programs = [0] * 16
    sounding = {}
    notes = []
    last_ms = 0.0
    for ms, index, msg in timed_events(path, smpte):
        last_ms = ms
        track = ((n_tracks if index == 0 else index) - 1) % 255 + 1
        if msg.type == 'program_change':
            programs[msg.channel] = msg.program
        elif msg.type in ('note_on', 'note_off'):
            key = (index, msg.note, msg.channel)
            if key in sounding:
                start, vel, prog = sounding.pop(key)
                notes.append((start, ms, msg.note, vel, prog, track, msg.channel + 1))
            if msg.type == 'note_on' and msg.velocity > 0:
                sounding[key] = (ms, msg.velocity, programs[msg.channel])
    for (index, note, channel), (start, vel, prog) in sorted(sounding.items()):
        track = ((n_tracks if index == 0 else index) - 1) % 255 + 1
        notes.append((start, last_ms, note, vel, prog, track, channel + 1))
    for n in notes:
        print(repr(n[0]), repr(n[1]), *n[2:])


def dump(path):
    f = mido.MidiFile(path)
    for index, track in enumerate(f.tracks):
        tick = 0
        for msg in track:
            tick += msg.time
            status, d1, d2, _length = describe(msg)
            text = ''
            if msg.is_meta:
                if msg.type in ('track_name', 'copyright', 'text'):
                    text = msg.name if msg.type == 'track_name' else msg.text
                elif msg.type == 'marker':
                    text = msg.text.encode('latin-1').decode('utf-8', 'replace')  # mido reads bytes as Latin-1
                elif msg.type == 'set_tempo':
                    text = str(msg.tempo)
                elif msg.type == 'time_signature':
                    text = '%d/%d/%d/%d' % (msg.numerator, msg.denominator, msg.clocks_per_click,
                                            msg.notated_32nd_notes_per_beat)
                elif msg.type == 'key_signature':
                    text = msg.key
            print(index, tick, status, d1, d2, text)


def main(argv):
    cmd, path = argv[1], argv[2]
    if cmd == 'random':
        write_random(path, int(argv[3]), int(argv[4]), int(argv[5]))
        rest = argv[6:]
        smpte = None
        if len(rest) >= 2 and rest[0].isdigit():
            smpte = set_smpte_division(path, int(rest[0]), int(rest[1]))
            rest = rest[2:]
        if rest and rest[0] == 'events':
            print_events(path, smpte)
        elif rest and rest[0] == 'notes':
            print_notes(path, smpte)
    elif cmd == 'events':
        print_events(path, smpte_args(argv[3:]))
    elif cmd == 'notes':
        print_notes(path, smpte_args(argv[3:]))
    elif cmd == 'stacked':
        write_stacked(path, int(argv[3]))
    elif cmd == 'dump':
        dump(path)
    elif cmd == 'header':
        f = mido.MidiFile(path)
        print(f.type, f.ticks_per_beat, len(f.tracks))
    else:
        sys.exit('unknown command ' + cmd)


if __name__ == '__main__':
    main(sys.argv)
