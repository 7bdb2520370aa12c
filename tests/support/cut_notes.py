#!/usr/bin/python3
"""The notes of a Standard MIDI File that a player cuts: read with mido, the tracks merged as a player
merges them, one sounding note per channel and key.

  cut_notes.py PATH           prints "NOTES CUT" and then one line per cut note:
                              "track channel key start_tick own_end_tick sounded_ticks"

A note is what a track's note on and the track's next note off of its key and channel (or next note on of
them) make. Merged, a note on starts the key's sound (ending the one before), and any note off of the key and
channel ends it. A note is cut when it sounds for no tick, or when another track's note off ends its sound
before its own end. Events of one tick in different tracks have no order a player must keep, so both merge
orders are tried (first track first, last track first) and a note cut in either counts.
"""
import sys

import mido


def track_events(f):
    """[(tick, track, kind, channel, key)] of every note event; kind 'on' or 'off'."""
    events = []
    for index, track in enumerate(f.tracks):
        tick = 0
        for msg in track:
            tick += msg.time
            if msg.type == 'note_on' and msg.velocity > 0:
                events.append((tick, index, 'on', msg.channel, msg.note))
            elif msg.type in ('note_on', 'note_off'):
                events.append((tick, index, 'off', msg.channel, msg.note))
    return events


def own_ends(events):
    """{(track, position in events): own end tick} of every note on, paired within its track."""
    ends, open_notes = {}, {}
    for position, (tick, track, kind, channel, key) in enumerate(events):
        slot = (track, channel, key)
        if slot in open_notes:
            ends[open_notes.pop(slot)] = tick
        if kind == 'on':
            open_notes[slot] = position
    for position in open_notes.values():
        ends[position] = None  # never ended in its track
    return ends


def cut_in_order(events, ends, track_rank):
    order = sorted(range(len(events)), key=lambda p: (events[p][0], track_rank(events[p][1]), p))
    cut, sounding = {}, {}
    for p in order:
        tick, track, kind, channel, key = events[p]
        slot = (channel, key)
        if slot in sounding:
            started = sounding.pop(slot)
            own_end = ends[started]
            start_tick, start_track = events[started][0], events[started][1]
            ended_by_other = kind == 'off' and track != start_track and (own_end is None or tick < own_end)
            if tick == start_tick or ended_by_other:
                cut[started] = tick - start_tick
        if kind == 'on':
            sounding[slot] = p
    return cut


def main(argv):
    f = mido.MidiFile(argv[1])
    events = track_events(f)
    ends = own_ends(events)
    cut = cut_in_order(events, ends, lambda t: t)
    for p, ticks in cut_in_order(events, ends, lambda t: -t).items():
        cut.setdefault(p, ticks)
    notes = sum(1 for e in events if e[2] == 'on')
    print(notes, len(cut))
    for p in sorted(cut):
        tick, track, _, channel, key = events[p]
        print(track, channel, key, tick, ends[p], cut[p])


if __name__ == '__main__':
    main(sys.argv)
