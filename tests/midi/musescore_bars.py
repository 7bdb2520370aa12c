#!/usr/bin/python3
"""Where MuseScore 3 puts the notes of a MIDI file: it converts the file to MusicXML (headless) and this
prints one line per measure, "bar INDEX NUMERATOR DENOMINATOR LENGTH-NUMERATOR LENGTH-DENOMINATOR" (its
time signature and how long it lasts, in quarter notes: a pickup measure is shorter than its signature),
and one per note that starts there (a tied
note's continuation left out), "note PITCH INDEX OFFSET-NUMERATOR OFFSET-DENOMINATOR", the offset in
quarter notes from the measure's start as a fraction. INDEX counts the measures from 0. Exit status 3 when
MuseScore cannot start or write the file.

  musescore_bars.py IN.mid WORK-DIR
"""
import fractions
import os
import subprocess
import sys
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'support'))
from musicxml_measures import measures_in_force  # noqa: E402

STEPS = {'C': 0, 'D': 2, 'E': 4, 'F': 5, 'G': 7, 'A': 9, 'B': 11}


def convert(source, work):
    out = os.path.join(work, 'score.musicxml')
    env = dict(os.environ, QT_QPA_PLATFORM='offscreen', XDG_RUNTIME_DIR=work)
    try:
        r = subprocess.run(['mscore3', source, '-o', out], env=env, capture_output=True, timeout=300)
    except (OSError, subprocess.TimeoutExpired) as e:
        print('mscore3 cannot start: %s' % e, file=sys.stderr)
        return None
    if not os.path.exists(out):
        print('mscore3 wrote nothing (status %d): %s' % (r.returncode, r.stderr.decode(errors='replace')[-500:]),
              file=sys.stderr)
        return None
    return out


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    score = convert(sys.argv[1], sys.argv[2])
    if not score:
        return 3
    root = ET.parse(score).getroot()
    for part in root.findall('part'):
        for index, measure, divisions, beats, beat_type in measures_in_force(part, 1, 4, 4):
            position = 0
            last_start = 0
            furthest = 0
            notes = []
            for element in measure:
                if element.tag == 'backup':
                    position -= int(element.find('duration').text)
                elif element.tag == 'forward':
                    position += int(element.find('duration').text)
                    furthest = max(furthest, position)
                elif element.tag == 'note':
                    chord = element.find('chord') is not None
                    start = last_start if chord else position
                    duration = element.find('duration')
                    if not chord and duration is not None:
                        position += int(duration.text)
                        furthest = max(furthest, position)
                    last_start = start
                    pitch = element.find('pitch')
                    if pitch is None or element.find('grace') is not None:
                        continue
                    ties = {t.get('type') for t in element.findall('tie')}
                    if 'stop' in ties:
                        continue
                    alter = pitch.find('alter')
                    key = (int(pitch.find('octave').text) + 1) * 12 + STEPS[pitch.find('step').text] + (
                        int(float(alter.text)) if alter is not None else 0)
                    offset = fractions.Fraction(start, divisions)
                    notes.append('note %d %d %d %d' % (key, index, offset.numerator, offset.denominator))
            length = fractions.Fraction(furthest, divisions)
            print('bar %d %d %d %d %d' % (index, beats, beat_type, length.numerator, length.denominator))
            print('\n'.join(notes))
    return 0


if __name__ == '__main__':
    sys.exit(main())
