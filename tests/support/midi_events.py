"""The tempo map's events of a MIDI file as mido reads it."""


def conductor_events(midi):
    """The set_tempo events as (tick, microseconds a quarter) and the time_signature events as (tick,
    numerator, denominator) of every track of a mido.MidiFile, each track's in its order, the tracks one
    after another."""
    tempos, meters = [], []
    for track in midi.tracks:
        tick = 0
        for message in track:
            tick += message.time
            if message.type == "set_tempo":
                tempos.append((tick, message.tempo))
            elif message.type == "time_signature":
                meters.append((tick, message.numerator, message.denominator))
    return tempos, meters
