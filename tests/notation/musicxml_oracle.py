"""Independent checks of the MusicXML files the program writes.

  musicxml_oracle.py cases DIR
      For every NAME.musicxml or NAME.mxl in DIR with its NAME.json (the notes expected back: pitch, onset
      and length in quarter notes; optionally the staves, key and mode of the first part, the number of
      parts and of percussion parts, whether the first bar is a pickup, the tempo marks MuseScore plays,
      the key signatures it writes (quarter, sharps or flats), the grace notes and arpeggiated notes
      written, "lengths": false where only pitches and onsets are to agree, and "onset_slack" in quarters): xmllint finds the
      score well-formed, every voice of every bar lasts as long as the bar, an .mxl is a proper archive, and
      MuseScore 3 (one run for all files) opens it and writes it as MIDI whose notes equal the expected ones.
      Prints "NAME ok" or "NAME FAIL: why" for each.
  musicxml_oracle.py realfiles RZMIDI DIR FILE.mid...
      Converts each MIDI file with rz-midi to MusicXML, has MuseScore read it back, and prints for each file
      the notes of the original (onsets snapped to sixteenths), how many came back with the same pitch and
      onset, and "TOTAL kept all". A FILE named format0:PATH is PATH with its tracks merged into one.
"""
import collections
import json
import os
import subprocess
import sys
import xml.etree.ElementTree as ET
import zipfile

import mido

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from musicxml_measures import measures_in_force  # noqa: E402

TICK_SLACK = 3  # MuseScore ends each note a tick early; onsets and lengths agree to a few ticks


def score_text(path):
    """The score's XML bytes; an .mxl is checked as an archive first."""
    if not path.endswith(".mxl"):
        with open(path, "rb") as f:
            return f.read()
    with zipfile.ZipFile(path) as z:
        infos = z.infolist()
        if infos[0].filename != "mimetype" or infos[0].compress_type != zipfile.ZIP_STORED:
            raise ValueError("mimetype is not the first, stored entry")
        if z.read("mimetype") != b"application/vnd.recordare.musicxml":
            raise ValueError("wrong mimetype")
        container = ET.fromstring(z.read("META-INF/container.xml"))
        root = container.find("rootfiles/rootfile").get("full-path")
        return z.read(root)


def well_formed(data):
    r = subprocess.run(["xmllint", "--noout", "-"], input=data, capture_output=True)
    return r.returncode == 0, r.stderr.decode(errors="replace")


def bar_durations_fault(root):
    """None when every voice of every bar fills the bar exactly; else what is wrong."""
    for part in root.findall("part"):
        for _, measure, divisions, beats, beat_type in measures_in_force(part):
            length = divisions * 4 * beats // beat_type
            position = 0
            ends = collections.defaultdict(int)
            for element in measure:
                if element.tag == "backup":
                    position -= int(element.find("duration").text)
                elif element.tag == "forward":
                    position += int(element.find("duration").text)
                    # A voice's blank stretch (a second voice without rests) counts as the voice's.
                    if element.find("voice") is not None:
                        voice = element.find("voice").text
                        ends[voice] = max(ends[voice], position)
                elif element.tag == "note" and element.find("chord") is None and element.find("grace") is None:
                    position += int(element.find("duration").text)
                    voice = element.find("voice").text
                    ends[voice] = max(ends[voice], position)
                if position < 0:
                    return "bar %s goes back before its start" % measure.get("number")
            values = set(ends.values())
            if len(values) != 1:
                return "bar %s: voices end at %s" % (measure.get("number"), dict(ends))
            end = values.pop()
            if measure.get("implicit") != "yes" and end != length:
                return "bar %s lasts %d, its time signature %d" % (measure.get("number"), end, length)
            if end > length:
                return "pickup bar %s lasts %d, longer than a bar of %d" % (measure.get("number"), end, length)
    return None


def run_musescore(pairs):
    """Converts (score, midi) pairs in one MuseScore run."""
    if not pairs:
        return
    job = os.path.join(os.path.dirname(pairs[0][1]), "musescore-job.json")
    with open(job, "w") as f:
        json.dump([{"in": a, "out": b} for a, b in pairs], f)
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", XDG_RUNTIME_DIR=os.path.dirname(job))
    subprocess.run(["mscore3", "-j", job], env=env, capture_output=True, timeout=600)


def midi_notes(path):
    """(pitch, onset ticks, length ticks, ticks per quarter) of every note, tracks merged."""
    mid = mido.MidiFile(path)
    notes = []
    for track in mid.tracks:
        now = 0
        sounding = collections.defaultdict(list)
        for msg in track:
            now += msg.time
            if msg.type == "note_on" and msg.velocity > 0:
                sounding[(msg.channel, msg.note)].append(now)
            elif msg.type in ("note_off", "note_on") and sounding[(msg.channel, msg.note)]:
                start = sounding[(msg.channel, msg.note)].pop(0)
                notes.append((msg.note, start, now - start))
    return sorted(notes), mid.ticks_per_beat


def compare(expected, back, tpq, lengths=True, slack=0.0):
    """Why the notes read back differ from the expected ones (quarters), or None. Without lengths only
    pitches and onsets count; onsets agree to `slack` quarters more (ornaments MuseScore plays its way)."""
    expected = sorted((p, round(o * tpq), round(l * tpq) if lengths else 0) for p, o, l in expected)
    back = sorted((p, o, l if lengths else 0) for p, o, l in back)
    if len(expected) != len(back):
        return "%d notes expected, %d back: %s vs %s" % (len(expected), len(back), expected[:12], back[:12])
    for e, b in zip(expected, back):
        if e[0] != b[0] or abs(e[1] - b[1]) > TICK_SLACK + slack * tpq or abs(e[2] - b[2]) > TICK_SLACK:
            return "expected %s, back %s (ticks of %d a quarter)" % (e, b, tpq)
    return None


def first_part_facts(root):
    attributes = root.find("part/measure/attributes")
    staves = attributes.find("staves")
    parts = root.findall("part")
    # A percussion part: a percussion clef and unpitched notes only.
    percussion = sum(1 for p in parts if p.find("measure/attributes/clef/sign") is not None
                     and p.find("measure/attributes/clef/sign").text == "percussion"
                     and p.find(".//pitch") is None and p.find(".//unpitched") is not None)
    return {"staves": int(staves.text) if staves is not None else 1,
            "fifths": int(attributes.find("key/fifths").text),
            "mode": attributes.find("key/mode").text,
            "parts": len(parts), "percussion": percussion,
            "pickup": root.find("part/measure").get("implicit") == "yes"}


def tempo_fault(expected, path):
    """Why the tempo events of MuseScore's MIDI file differ from the expected marks (quarter, quarters a
    minute; each within one per cent and a sixteenth), or None."""
    mid = mido.MidiFile(path)
    back = []
    for track in mid.tracks:
        now = 0
        for msg in track:
            now += msg.time
            if msg.type == "set_tempo":
                back.append((now / mid.ticks_per_beat, mido.tempo2bpm(msg.tempo)))
    changes = []
    for quarter, bpm in sorted(back):
        if not changes or abs(bpm / changes[-1][1] - 1) > 0.001:
            changes.append((quarter, bpm))
    if len(changes) != len(expected):
        return "tempos %s, expected %s" % (changes, expected)
    for (q, bpm), (eq, ebpm) in zip(changes, expected):
        if abs(q - eq) > 0.25 or abs(bpm / ebpm - 1) > 0.01:
            return "tempos %s, expected %s" % (changes, expected)
    return None


FIFTHS_OF_KEY = {"C": 0, "G": 1, "D": 2, "A": 3, "E": 4, "B": 5, "F#": 6, "C#": 7, "F": -1, "Bb": -2, "Eb": -3,
                 "Ab": -4, "Db": -5, "Gb": -6, "Cb": -7}


def keys_fault(expected, path):
    """Why the key signatures of MuseScore's MIDI file differ from the expected ones (quarter, sharps or
    flats; MuseScore writes every key as major), or None."""
    mid = mido.MidiFile(path)
    back = set()
    for track in mid.tracks:
        now = 0
        for msg in track:
            now += msg.time
            if msg.type == "key_signature":
                name = msg.key[:-1] if msg.key.endswith("m") else msg.key
                fifths = FIFTHS_OF_KEY[name] - (3 if msg.key.endswith("m") else 0)
                back.add((now / mid.ticks_per_beat, fifths))
    changes = []
    for quarter, fifths in sorted(back):
        if not changes or changes[-1][1] != fifths:
            changes.append((quarter, fifths))
    if [tuple(k) for k in expected] != changes:
        return "keys %s, expected %s" % (changes, expected)
    return None


def check_cases(folder):
    names = sorted(n for n in os.listdir(folder) if n.endswith((".musicxml", ".mxl")))
    faults, pairs = {}, []
    for name in names:
        path = os.path.join(folder, name)
        try:
            data = score_text(path)
            ok, why = well_formed(data)
            if not ok:
                faults[name] = "not well-formed: " + why
                continue
            root = ET.fromstring(data)
            fault = bar_durations_fault(root)
            if fault:
                faults[name] = fault
                continue
            expected = json.load(open(os.path.splitext(path)[0] + ".json"))
            facts = first_part_facts(root)
            for key in ("staves", "fifths", "mode", "parts", "percussion", "pickup"):
                if key in expected and expected[key] != facts[key]:
                    faults[name] = "%s %s, expected %s" % (key, facts[key], expected[key])
            pairs.append((path, os.path.splitext(path)[0] + ".back.mid"))
        except Exception as e:  # a file that no reader opens is this file's fault
            faults[name] = "unreadable: %r" % e
    run_musescore([p for p in pairs if os.path.basename(p[0]) not in faults])
    for name in names:
        if name in faults:
            print(name, "FAIL:", faults[name])
            continue
        base = os.path.splitext(os.path.join(folder, name))[0]
        if not os.path.exists(base + ".back.mid"):
            print(name, "FAIL: MuseScore wrote no MIDI file")
            continue
        back, tpq = midi_notes(base + ".back.mid")
        expected = json.load(open(base + ".json"))
        fault = compare(expected["notes"], back, tpq, expected.get("lengths", True), expected.get("onset_slack", 0.0))
        if not fault:
            root = ET.fromstring(score_text(os.path.join(folder, name)))
            for tag, count in (("grace", "graces"), ("notations/arpeggiate", "arpeggios")):
                found = len(root.findall(".//note/" + tag))
                if count in expected and found != expected[count]:
                    fault = "%d %s written, expected %d" % (found, count, expected[count])
        if not fault and "tempos" in expected:
            fault = tempo_fault(expected["tempos"], base + ".back.mid")
        if not fault and "keys" in expected:
            fault = keys_fault(expected["keys"], base + ".back.mid")
        print(name, "FAIL: " + fault if fault else "ok")


def format0_copy(source, folder):
    """The file with every track merged into one (a format 0 file: the instruments told by channels)."""
    mid = mido.MidiFile(source)
    merged = mido.MidiFile(type=0, ticks_per_beat=mid.ticks_per_beat)
    merged.tracks.append(mido.merge_tracks(mid.tracks))
    target = os.path.join(folder, "format0-" + os.path.basename(source))
    merged.save(target)
    return target


def check_real_files(rzmidi, folder, files):
    files = [format0_copy(f[len("format0:"):], folder) if f.startswith("format0:") else f for f in files]
    pairs = []
    for i, source in enumerate(files):
        out = os.path.join(folder, "%02d.musicxml" % i)
        subprocess.run([rzmidi, source, out], check=True, capture_output=True)
        ok, why = well_formed(open(out, "rb").read())
        fault = bar_durations_fault(ET.parse(out).getroot())
        if not ok or fault:
            print(source, "FAIL:", why if not ok else fault)
        pairs.append((out, os.path.join(folder, "%02d.back.mid" % i)))
    run_musescore(pairs)
    total = kept_total = 0
    for source, (_, back_path) in zip(files, pairs):
        original, tpq = midi_notes(source)
        sixteenth = tpq / 4
        wanted = collections.Counter((p, round(o / sixteenth) / 4) for p, o, _ in original)
        kept = 0
        if os.path.exists(back_path):
            back, btpq = midi_notes(back_path)
            got = collections.Counter((p, round(o / (btpq / 4)) / 4) for p, o, _ in back)
            kept = sum((wanted & got).values())
        total += sum(wanted.values())
        kept_total += kept
        print(source, sum(wanted.values()), kept)
    print("TOTAL", kept_total, total)


if __name__ == "__main__":
    if sys.argv[1] == "cases":
        check_cases(sys.argv[2])
    else:
        check_real_files(sys.argv[2], sys.argv[3], sys.argv[4:])
