#!/usr/bin/env bash
# The tools speak the desktop's language: the same bad inputs give the Russian message under the C locale and
# the English one under an English desktop, with no Cyrillic letter left in it.
#   tools_english_test.sh TOOLS-FOLDER
set -uo pipefail
tools=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
echo junk >bad.mid
cp bad.mid bad.wav
cp bad.mid bad.flac
# A MIDI file's header under the name of a WAV file.
printf 'MThd\x00\x00\x00\x06\x00\x00\x00\x01\x01\xe0' >midi.wav
# A FLAC file cut inside its stream information: the header states 34 bytes, 10 are there.
printf 'fLaC\x80\x00\x00\x22\x10\x00\x10\x00\x00\x00\x0e\x00\x00\x00' >cut.flac
mkdir empty
# A model folder whose model.json is a folder: the message says what is wrong, in the desktop's language.
mkdir -p folder/model.json
# Half a second of silence, and no note network's model anywhere the tools look.
/usr/bin/python3 -c 'import wave; w = wave.open("ok.wav", "wb"); w.setnchannels(1); w.setsampwidth(2); w.setframerate(22050); w.writeframes(bytes(22050)); w.close()'
export RZ_NETWORK_MODEL="$work/empty"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# tool and arguments | the Russian message | the English message [| the model's folder, when not empty]
cases=(
  "rz-midi bad.mid out.mid|Ошибка чтения MIDI-файла|Error reading the MIDI file"
  "rz-midi bad.mid bad.mid|Не удается открыть файл <bad.mid> для записи.|Cannot open the file “bad.mid” for writing."
  "rz-decode bad.wav out.wav|Испорченный аудио-файл.|The audio file is damaged."
  "rz-decode bad.flac out.wav|Данные файла не читаются: файл повреждён или не того формата|Invalid data found when processing input"
  "rz-decode midi.wav out.wav|По содержимому это файл формата MIDI, а не .wav: переименуйте его в *.mid.|By its content this file is in the MIDI format, not .wav: rename it to *.mid."
  "rz-transcribe midi.wav out.mid|По содержимому это файл формата MIDI, а не .wav: переименуйте его в *.mid.|By its content this file is in the MIDI format, not .wav: rename it to *.mid."
  "rz-decode cut.flac out.wav|Файл обрезан: его конец потерян|The file is cut short: its end is missing"
  "rz-transcribe bad.flac out.mid|Данные файла не читаются: файл повреждён или не того формата|Invalid data found when processing input"
  "rz-transcribe bad.wav out.mid|Испорченный аудио-файл.|The audio file is damaged."
  "rz-transcribe bad.wav bad.wav|Не удается открыть файл <bad.wav> для записи.|Cannot open the file “bad.wav” for writing."
  "rz-play bad.mid|Ошибка чтения MIDI-файла: bad.mid|Error reading the MIDI file: bad.mid"
  "rz-transcribe ok.wav out.mid|Нот: 0 из 0.50 с звука, за|0 notes from 0.50 s of audio in"
  "rz-transcribe ok.wav out.mid --method 6|Нет файла модели нейросети: $work/empty/model.json|The neural network's model file is missing: $work/empty/model.json"
  "rz-transcribe ok.wav out.mid --method 6|Файл модели нейросети повреждён или не тот: $work/folder/model.json (это папка, а не файл)|The neural network's model file is damaged or not the right one: $work/folder/model.json (it is a folder, not a file)|$work/folder"
  "rz-transcribe ok.wav ok.wav|Выходной файл совпадает с входным или с другим выходным.|An output file is the input file or the other output file."
  "rz-transcribe missing.wav out.mid|Не удается открыть файл <missing.wav> для чтения.|Cannot open the file “missing.wav” for reading."
  "rz-decode missing.wav out.wav|Не удается открыть файл <missing.wav> для чтения.|Cannot open the file “missing.wav” for reading."
  "rz-decode bad.wav bad.wav|Выходной файл совпадает с входным.|The output file is the input file."
  "rz-midi bad.mid bad.mid|Выходной файл совпадает с входным.|The output file is the input file."
  "rz-midi bad.mid out.mid|Это не стандартный MIDI-файл.|This is not a Standard MIDI File."
  "rz-midi bad.mid out.mid --key H|Тональности «H» нет: например C, D, F#m, Bb, Ebm.|There is no key “H”: for example C, D, F#m, Bb, Ebm."
  "rz-transcribe ok.wav out.mid --set apFoo=1|Параметра «apFoo» нет: --help перечисляет все параметры --set.|There is no setting “apFoo”: --help lists every setting --set takes."
  "rz-midi bad.mid out.mid --quantize 1/7|Сетки «1/7» нет: возьмите 1/1, 1/2, 1/4, 1/8, 1/16 или 1/32, для триолей с t на конце (1/8t).|There is no grid “1/7”: use 1/1, 1/2, 1/4, 1/8, 1/16 or 1/32, with a t after it for triplets (1/8t)."
  "rz-midi bad.mid out.mid --quantize 1/8 --strength 120|Сила квантования «120» должна лежать в диапазоне 0..100 %.|The quantize strength “120” must lie within 0 to 100 %."
  "rz-midi bad.mid out.mid --quantize 1/8t --swing 40|Свинг «40» должен лежать в диапазоне 50..75 %.|The swing “40” must lie within 50 to 75 %."
  "rz-midi bad.mid out.mid --ends|--strength, --swing и --ends задаются вместе с --quantize.|--strength, --swing and --ends are given together with --quantize."
  "rz-midi missing.mid out.mid|Не удается открыть файл <missing.mid> для чтения.|Cannot open the file “missing.mid” for reading."
  "rz-gif missing.gif out.png|Не удается открыть файл <missing.gif> для чтения.|Cannot open the file “missing.gif” for reading."
  "rz-beats bad.wav|bad.wav: Испорченный аудио-файл.|bad.wav: The audio file is damaged."
  "rz-beats ok.wav|Доли не найдены|No beat found"
  "rz-live missing.wav out.mid|Не удается открыть файл <missing.wav> для чтения.|Cannot open the file “missing.wav” for reading."
  "rz-transcribe ok.wav out.mid --beats beats.txt|Доли не найдены|No beat found"
  "rz-midi bad.mid out.txt|Расширение «.txt» выходного файла ничего не выбирает: rz-midi пишет MIDI-файл (.mid, .midi) и ноты MusicXML (.musicxml, .mxl).|The output file's extension “.txt” chooses nothing: rz-midi writes a MIDI file (.mid, .midi) and MusicXML sheet music (.musicxml, .mxl)."
  "rz-decode bad.wav out.mp3|Расширение «.mp3» выходного файла ничего не выбирает: rz-decode пишет только файлы WAV (.wav).|The output file's extension “.mp3” chooses nothing: rz-decode writes WAV files (.wav) only."
  "rz-transcribe ok.wav out.xml|Расширение «.xml» выходного файла ничего не выбирает: rz-transcribe пишет MIDI-файл (.mid, .midi), ноты MusicXML (.musicxml, .mxl) и файл нотного редактора (.wne).|The output file's extension “.xml” chooses nothing: rz-transcribe writes a MIDI file (.mid, .midi), MusicXML sheet music (.musicxml, .mxl) and the note editor's file (.wne)."
  "rz-gif bad.wav out.png|bad.wav: файл кончается раньше, чем его данные GIF|bad.wav: the file ends before its GIF data does"
)
for c in "${cases[@]}"; do
  IFS='|' read -r command russian english model <<<"$c"
  read -r -a argv <<<"$command"
  export RZ_NETWORK_MODEL="${model:-$work/empty}"
  ru=$(env -u LANGUAGE -u LC_MESSAGES LC_ALL=C.UTF-8 "$tools/${argv[0]}" "${argv[@]:1}" 2>&1 >/dev/null)
  en=$(env -u LC_MESSAGES LANGUAGE=en LC_ALL=en_US.UTF-8 "$tools/${argv[0]}" "${argv[@]:1}" 2>&1 >/dev/null)
  # A fault of the model is not the audio's: its message does not begin with the audio file's name.
  if [[ "$command" == *"--method 6"* && ( "$ru" == ok.wav:* || "$en" == ok.wav:* ) ]]; then
    fail "$command: the model's fault is given as the audio's: \"$en\""
  fi
  [[ "$ru" == *"$russian"* ]] || fail "$command under C: \"$ru\" lacks \"$russian\""
  [[ "$en" == *"$english"* ]] || fail "$command under English: \"$en\" lacks \"$english\""
  # No English sentence in the Russian message.
  if [ "$russian" != "$english" ] && [[ "$ru" == *"$english"* ]]; then fail "$command under C: \"$ru\""; fi
  if printf '%s' "$en" | LC_ALL=C.UTF-8 grep -qP '[\x{0400}-\x{04FF}]'; then fail "$command under English: \"$en\""; fi
  [ "$failures" -eq 0 ] && echo "ok $command"
done
echo "$failures failed"
[ "$failures" -eq 0 ]
