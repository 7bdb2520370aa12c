# Sourced by the tests that run rz-shot over every window it knows.
#   shot_documents WORK   makes the documents the windows open in WORK (a chord of 1.5 s as a WAV file, four
#                         notes as a MIDI file) and fills shot_files: the files each window needs, by its name
#   shot_windows SHOT     the windows SHOT lists, one a line, so that windows added later are walked too

shot_documents() {
  local work=$1
  sox -n -r 22050 -c 1 -b 16 "$work/tone.wav" synth 1.5 sine 440 sine 660 2>/dev/null || { echo "sox failed"; return 1; }
  /usr/bin/python3 - "$work/song.mid" <<'PY' || { echo "mido failed"; return 1; }
import sys, mido
m = mido.MidiFile(ticks_per_beat=120); t = mido.MidiTrack(); m.tracks.append(t)
for k in (60, 64, 67, 72):
    t.append(mido.Message('note_on', note=k, velocity=100, time=0))
    t.append(mido.Message('note_off', note=k, velocity=0, time=120))
m.save(sys.argv[1])
PY
  declare -gA shot_files=(
    [audio]="$work/tone.wav" [midi]="$work/song.mid" [gs]="$work/tone.wav" [gs-grid]="$work/tone.wav" [midi-properties]="$work/song.mid" [midi-save]="$work/song.mid" [note-save]="$work/song.mid" [score]="$work/tone.wav"
    [main]="$work/song.mid" [main-drop]="$work/tone.wav $work/song.mid" [note-editor]="$work/song.mid" [note-editor-selection]="$work/song.mid" [note-editor-grid]="$work/song.mid" [note-editor-score]="$work/song.mid" [menus]="$work/tone.wav $work/song.mid"
  )
}

shot_windows() { "$1" --list | awk 'listed && /^  / {print $1} /^windows:/ {listed = 1}'; }
