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


def drop_messages(midi, dropped):
    """Removes the messages for which dropped(message) is true from every track of a mido.MidiFile, the
    time before each carried over to the next message kept, so that every other message keeps its tick."""
    for track in midi.tracks:
        kept, carried = [], 0
        for message in track:
            if dropped(message):
                carried += message.time
                continue
            kept.append(message.copy(time=message.time + carried))
            carried = 0
        track[:] = kept
