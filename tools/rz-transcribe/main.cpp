// rz-transcribe IN OUT.mid|OUT.musicxml|OUT.mxl [--method N] [--search N] [--set NAME=VALUE]... [--single-track]
// [--key K] [--quantize GRID [--strength P] [--swing P] [--ends]] [--gs OUT.gs] [--beats FILE] [--list]: a
// developer's road through the recognition driver (an OUT named .musicxml or .mxl gets the notes as sheet
// music, titled by the MIDI document's name, made by the network from audio when no method is named (as the
// windows' "Notes and score" makes it), on the beats the tracker finds whatever the method unless --set
// apBeats or apNetBeats is given; one named .wne the note editor's file with the notes and their bends). IN is any audio file the reader knows (the whole file is
// transcribed, as the audio window's transcribe action does with everything selected) or a ".gs" file
// (transcribed as the GS window's action does). The recognition settings are the defaults but for the
// analysis method (--method, 1..6), the note search (--search, 1 local, 2 peak) and any setting named as in
// the settings table (--set apAdvSensBass=55), each checked against its range; --single-track is
// apSingleTrack=1 (every note on track 1, channel 1); --key names the key (D, F#m, Bb...) of the MIDI file's
// key signature (apMidiKey, apMidiMinor) and of the sheet music; --quantize moves the notes towards a grid of
// their tempo map (the beats found, or the settings' tempo) as rz-midi does, before any output; --gs also saves the GS
// document; --beats writes the beats of the audio (found whatever the method and the setting of the beat
// tracker, which decides only whether the MIDI file carries them), one a line: the time in seconds, the bar
// and the count in the bar; none, and "no beat found" on the standard error stream, when there is no beat.
// The progress runs behind a dialog without a display. An audio file takes the program's road: the file-kind probe tells
// compressed audio, which is expanded into a temporary WAV file as the general options' defaults ask, so
// that its length is the one the window shows. Prints the note count and the time spent to the standard error
// stream, and the notes of --list to the standard output (to the standard error too when an output is the
// standard output), so that OUT or --gs may be /dev/stdout; errors go to the standard error stream with
// exit status 1, usage errors with 2. No output may be the input or the other output, by any name, also
// one that does not exist yet: that is refused before anything is written. The outputs are saved together:
// when one of them cannot be written, none is.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "audio/AudioFileProbe.h"
#include "core/FileReplace.h"
#include "core/MidiExport.h"
#include "core/ObjectFile.h"
#include "core/TNotes.h"
#include "core/halgdat.h"
#include "core/hfile.h"
#include "core/wGenData.h"
#include "documents/PreparedFiles.h"
#include "documents/TGSData.h"
#include "documents/TMidData.h"
#include "documents/TWavData.h"
#include "documents/hNEData.h"
#include "documents/notation/KeyFinding.h"
#include "documents/notation/NotationFile.h"
#include "platform/base/LargeBlocks.h"
#include "platform/base/SaveOutput.h"
#include "platform/base/Translation.h"
#include "recognition/HwavSamples.h"
#include "recognition/NetworkAnalysis.h"
#include "recognition/SampleBeats.h"
#include "recognition/SemitoneFrequency.h"
#include "recognition/TProcessorPlugin.h"
#include "recognition/network/NetworkModel.h"
#include "tools/OutputExtension.h"
#include "tools/ToolUsage.h"
#include "tools/rz-midi/QuantizeOption.h"

using platform::Tr;

namespace {

// What each recognition setting is, for the usage: every name --set takes, with its range and default.
struct TSettingHelp {
  int id;
  platform::TText meaning;
};
constexpr TSettingHelp kSettingHelp[] = {
    {apPitchMethod, RZ_TEXT("rz-transcribe", "анализ, как --method")},
    {apTimeTick, RZ_TEXT("rz-transcribe", "шаг анализа, мс")},
    {apFFTBass, RZ_TEXT("rz-transcribe", "сдвиг басов во времени, БПФ")},
    {apSensBass, RZ_TEXT("rz-transcribe", "сдвиг басов во времени, Сенсоры")},
    {apAdvSensBass, RZ_TEXT("rz-transcribe", "сдвиг басов во времени, Улучшенные Сенсоры")},
    {apAdvSensATune, RZ_TEXT("rz-transcribe", "автоподстройка, Улучшенные Сенсоры: 1 вкл., 0 выкл.")},
    {apAdvSensHarm, RZ_TEXT("rz-transcribe", "фильтр гармоник, Улучшенные Сенсоры: 1 вкл., 0 выкл.")},
    {apAdvSensMono, RZ_TEXT("rz-transcribe", "одноголосье, Улучшенные Сенсоры: 1 вкл., 0 выкл.")},
    {apCorrBass, RZ_TEXT("rz-transcribe", "сдвиг басов во времени, Корреляторы")},
    {apCorrATune, RZ_TEXT("rz-transcribe", "автоподстройка, Корреляторы: 1 вкл., 0 выкл.")},
    {apNoteMethod, RZ_TEXT("rz-transcribe", "поиск нот, как --search")},
    {apMinDuration, RZ_TEXT("rz-transcribe", "кратчайшая нота, мс")},
    {apSingleTrack, RZ_TEXT("rz-transcribe", "1: все ноты на треке 1, канале 1 (как --single-track)")},
    {apMusicPatch, RZ_TEXT("rz-transcribe", "инструмент MIDI (номер General MIDI от 0)")},
    {apLocalVoice, RZ_TEXT("rz-transcribe", "полифония Локального поиска")},
    {apPeakVoice, RZ_TEXT("rz-transcribe", "полифония Пикового поиска")},
    {apMidiTempo, RZ_TEXT("rz-transcribe", "темп MIDI-файла, четвертей в минуту (когда такт не ищется)")},
    {apMidiMeterU, RZ_TEXT("rz-transcribe", "размер MIDI-файла: долей в такте")},
    {apMidiMeterD, RZ_TEXT("rz-transcribe", "размер MIDI-файла: доля как степень двойки (2 - четверть)")},
    {apMidiKey, RZ_TEXT("rz-transcribe", "тональность MIDI-файла: диезы (+) или бемоли (-), как --key")},
    {apMidiMinor, RZ_TEXT("rz-transcribe", "1 минор, 0 мажор")},
    {apNetOnset, RZ_TEXT("rz-transcribe", "порог начала ноты нейросети, сотые")},
    {apNetFrame, RZ_TEXT("rz-transcribe", "порог звучания ноты нейросети, сотые")},
    {apNetMinNote, RZ_TEXT("rz-transcribe", "кратчайшая нота нейросети, кадры по 256 отсчетов")},
    {apNetNotes, RZ_TEXT("rz-transcribe", "ноты нейросети: 0 улучшенные, 1 как их делает basic-pitch")},
    {apNetBends, RZ_TEXT("rz-transcribe", "изгибы высоты нейросети: 1 вкл., 0 выкл.")},
    {apNetBeats, RZ_TEXT("rz-transcribe", "такт и темп для нейросети: 1 искать, 0 нет")},
    {apBeats, RZ_TEXT("rz-transcribe", "такт и темп для остальных методов: 1 искать, 0 нет")},
};

std::string SettingName(int id);

// The usage, in the user's language.
std::string UsageText() {
  std::string usage = Tr("rz-transcribe",
            "Использование: rz-transcribe ВХОД ВЫХОД.mid [--method N] [--search N] [--set ИМЯ=ЗНАЧЕНИЕ]... "
            "[--single-track] [--key ТОНАЛЬНОСТЬ] [--quantize СЕТКА [--strength П] [--swing П] [--ends]] "
            "[--gs ВЫХОД.gs] [--beats ФАЙЛ] [--beat-notes ФАЙЛ] [--list]\n"
            "  ВХОД: аудио-файл или файл .gs, анализ которого распознать\n"
            "  ВЫХОД: MIDI-файл, или ноты в формате MusicXML, если его расширение .musicxml или .mxl,\n"
            "         или файл нотного редактора, если .wne\n"
            "  --method N  анализ: 1 БПФ, 2 Сенсоры, 3 Улучшенные Сенсоры (по умолчанию), 4 нет, 5 Корреляторы,\n"
            "              6 Нейросеть (basic-pitch; её модель получает scripts/deps.sh)\n"
            "              (ноты MusicXML из аудио без --method - 6, как «Ноты и партитура» в окнах)\n"
            "  --search N  поиск нот: 1 Локальный, 2 Пиковый (по умолчанию)\n"
            "  --set ИМЯ=ЗНАЧЕНИЕ  параметр распознавания по имени, например --set apAdvSensBass=55; можно\n"
            "              указать несколько раз (параметры, их диапазоны и значения по умолчанию - ниже)\n"
            "  --single-track  все ноты на одном треке и канале (--set apSingleTrack=1): одна партия в нотах\n"
            "  --key ТОНАЛЬНОСТЬ  тональность MIDI-файла и нот, например D, F#m, Bb, Ebm (иначе ноты -\n"
            "              в тональности, найденной по нотам)\n"
            "  --quantize СЕТКА  квантовать ноты по сетке найденного такта и темпа: 1/1, 1/2, 1/4, 1/8, 1/16,\n"
            "              1/32, для триолей с t на конце (1/8t)\n"
            "  --strength П  на сколько процентов сдвигать к линии сетки, 0..100 (по умолчанию 100)\n"
            "  --swing П  где лежит вторая линия каждой пары шагов сетки, 50..75 % (по умолчанию 50, ровно)\n"
            "  --ends      квантовать и концы нот (иначе нота сдвигается целиком и сохраняет длину)\n"
            "  --gs ФАЙЛ   сохранить также анализ GS\n"
            "  --beats ФАЙЛ  записать доли: время в секундах, номер такта и доли в такте, доля на строке\n"
            "  --beat-notes ФАЙЛ  записать ноты, по которым искались доли, как их держал анализ: начало и\n"
            "              конец в секундах, номер MIDI, сила, нота на строке (rz-beats --beat-notes их читает)\n"
            "  --list      вывести каждую ноту: начало и конец в секундах, номер MIDI, громкость, трек, канал\n"
            "Параметры --set (диапазон, по умолчанию):");
  for (const TSettingHelp& help : kSettingHelp) {
    const TAlgParamRow& row = AlgParamRow(help.id);
    char range[48], line[160];
    std::snprintf(range, sizeof range, "%d..%d (%d)", row.min, row.max, row.def);
    std::snprintf(line, sizeof line, "\n  %-15s %-13s ", SettingName(help.id).c_str(), range);
    usage += line;
    usage += help.meaning.Shown();
  }
  return usage;
}

// A number with the given places after the point, as the summary line shows it.
std::string Decimal(double value, int places) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", places, value);
  return text;
}

// The settings' names, in the order of their ids.
constexpr const char* kSettingNames[kAlgParamCount] = {
    "apPitchMethod", "apTimeTick",   "apFFTBass",     "apSensBass",   "apAdvSensBass", "apAdvSensATune",
    "apAdvSensHarm", "apAdvSensMono", "apCorrBass",   "apCorrATune",  "apNoteMethod",  "apMinDuration",
    "apSingleTrack", "apMusicPatch", "apLocalVoice", "apPeakVoice",  "apMidiTempo",   "apMidiMeterU",
    "apMidiMeterD",  "apMidiKey",    "apMidiMinor",
};
// The note network's, in the order of their ids from apNetOnset on.
constexpr const char* kNetworkSettingNames[kNetworkParamCount] = {"apNetOnset", "apNetFrame", "apNetMinNote",
                                                                    "apNetNotes", "apNetBends"};
// The beat tracker's, in the order of their ids from apNetBeats on.
constexpr const char* kBeatSettingNames[kBeatParamCount] = {"apNetBeats", "apBeats"};

std::string SettingName(int id) {
  if (id >= 0 && id < kAlgParamCount) return kSettingNames[id];
  if (id >= kNetworkParamFirst && id < kNetworkParamFirst + kNetworkParamCount) return kNetworkSettingNames[id - kNetworkParamFirst];
  if (id >= kBeatParamFirst && id < kBeatParamFirst + kBeatParamCount) return kBeatSettingNames[id - kBeatParamFirst];
  return "?";
}

struct TArguments {
  std::string in, out, gs, beats, beatNotes;
  int method = 0;  // 0: the default of the settings
  int search = 0;
  std::vector<std::pair<int, int>> settings;  // (id, value) in the order given, after --method and --search
  bool list = false;
  bool singleTrack = false;
  std::optional<notation::ScoreKey> key;
  TQuantizeOptions quantizing;
};

bool ParseInt(const char* text, int& out) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || v < -1000000 || v > 1000000) return false;
  out = static_cast<int>(v);
  return true;
}

bool ParseSetting(const std::string& text, std::pair<int, int>& out) {
  const size_t equals = text.find('=');
  if (equals == std::string::npos) return false;
  const std::string name = text.substr(0, equals);
  for (int id = 0; id < kAlgParamCount; ++id) {
    if (name == kSettingNames[id]) {
      out.first = id;
      return ParseInt(text.c_str() + equals + 1, out.second);
    }
  }
  for (int i = 0; i < kNetworkParamCount; ++i) {
    if (name == kNetworkSettingNames[i]) {
      out.first = kNetworkParamFirst + i;
      return ParseInt(text.c_str() + equals + 1, out.second);
    }
  }
  for (int i = 0; i < kBeatParamCount; ++i) {
    if (name == kBeatSettingNames[i]) {
      out.first = kBeatParamFirst + i;
      return ParseInt(text.c_str() + equals + 1, out.second);
    }
  }
  return false;
}

// Why a --set the tool cannot take is refused: a name it does not know, or a value that is no whole number.
std::string SettingRefusal(const std::string& text) {
  std::pair<int, int> named;
  const size_t equals = text.find('=');
  if (equals != std::string::npos && !ParseSetting(text.substr(0, equals) + "=0", named))
    return platform::Fill(Tr("rz-transcribe", "Параметра «%1» нет: --help перечисляет все параметры --set."),
                          {text.substr(0, equals)});
  return platform::Fill(Tr("rz-transcribe", "--set ожидает ИМЯ=ЧИСЛО, например apAdvSensBass=55, а не «%1»."), {text});
}

// A value the tool cannot take: what is wrong, then the usage.
int BadValue(const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  return tools::Usage(UsageText());
}

// 0 for a command line the tool takes; otherwise the exit status of the usage it printed.
int Parse(int argc, char** argv, TArguments& a) {
  int positional = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    std::string error;
    const int taken = a.quantizing.Take(argc, argv, i, error);
    if (taken < 0) return BadValue(error);
    if (taken > 0) continue;
    if (arg == "--list") {
      a.list = true;
    } else if (arg == "--single-track") {
      a.singleTrack = true;
    } else if (arg == "--key") {
      if (i + 1 >= argc) return tools::Usage(UsageText());
      a.key = notation::KeyNamed(argv[++i]);
      if (!a.key)
        return BadValue(platform::Fill(Tr("rz-transcribe", "Тональности «%1» нет: например C, D, F#m, Bb, Ebm."), {argv[i]}));
    } else if (arg == "--method" || arg == "--search" || arg == "--gs" || arg == "--set" || arg == "--beats" ||
               arg == "--beat-notes") {
      if (i + 1 >= argc) return tools::Usage(UsageText());
      const char* value = argv[++i];
      if (arg == "--set") {
        std::pair<int, int> setting;
        if (!ParseSetting(value, setting)) return BadValue(SettingRefusal(value));
        a.settings.push_back(setting);
      } else if (arg == "--gs") {
        a.gs = value;
      } else if (arg == "--beats") {
        a.beats = value;
      } else if (arg == "--beat-notes") {
        a.beatNotes = value;
      } else if (!ParseInt(value, arg == "--method" ? a.method : a.search)) {
        return tools::Usage(UsageText());
      }
    } else if (arg.size() > 1 && arg[0] == '-') {
      return tools::Usage(UsageText());  // an option the tool does not know
    } else if (positional == 0) {
      a.in = arg;
      ++positional;
    } else if (positional == 1) {
      a.out = arg;
      ++positional;
    } else {
      return tools::Usage(UsageText());
    }
  }
  if (positional != 2) return tools::Usage(UsageText());
  if (std::string error; !a.quantizing.Finish(error)) return BadValue(error);
  return 0;
}

bool IsGSFile(const std::string& path) {
  if (path.size() < 3) return false;
  std::string ext = path.substr(path.size() - 3);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext == ".gs";
}

// A Standard MIDI File, or one in a RIFF "RMID" file, by its first bytes: notes that need no recognition.
bool StartsAsMidiFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  char head[12] = {};
  file.read(head, sizeof head);
  const std::string bytes(head, static_cast<size_t>(std::max<std::streamsize>(0, file.gcount())));
  return bytes.compare(0, 4, "MThd") == 0 || (bytes.size() == 12 && bytes.compare(0, 4, "RIFF") == 0 && bytes.compare(8, 4, "RMID") == 0);
}

bool IsNoteEditorFile(const std::string& path) {
  if (path.size() < 4) return false;
  std::string ext = path.substr(path.size() - 4);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext == ".wne";
}

// An output that would replace the input or the other output is refused with the output's name.
bool Clashes(const TArguments& a) {
  const bool gsClashes = !a.gs.empty() && (IsSameFile(a.in, a.gs) || a.gs == a.out || IsSameSaveTarget(a.out, a.gs));
  // A text output: not the input, nor an output written before it.
  const auto textClashes = [&](const std::string& text, const std::vector<std::string>& before) {
    if (text.empty()) return false;
    if (IsSameFile(a.in, text)) return true;
    for (const std::string& other : before)
      if (!other.empty() && (text == other || IsSameSaveTarget(other, text))) return true;
    return false;
  };
  const bool beatsClash = textClashes(a.beats, {a.out, a.gs});
  const bool notesClash = textClashes(a.beatNotes, {a.out, a.gs, a.beats});
  if (!IsSameFile(a.in, a.out) && !gsClashes && !beatsClash && !notesClash) return false;
  const std::string refusal = CannotOpenForWritingText(notesClash ? a.beatNotes : beatsClash ? a.beats : gsClashes ? a.gs : a.out) + "\n" +
                              Tr("rz-transcribe", "Выходной файл совпадает с входным или с другим выходным.");
  std::fprintf(stderr, "%s\n", refusal.c_str());
  return true;
}

// The output's bytes go to the standard output (/dev/stdout, or any name of the file it is).
bool WritesToStandardOutput(const std::string& path) {
  struct stat named {}, standard {};
  return ::stat(path.c_str(), &named) == 0 && ::fstat(STDOUT_FILENO, &standard) == 0 &&
         named.st_dev == standard.st_dev && named.st_ino == standard.st_ino;
}

// Puts the written outputs in place. Those written in place (a pipe, a descriptor, a device) go first, the
// renames after: a pipe whose reader went away is the likelier failure, and it then leaves no file behind.
void CommitTogether(std::vector<std::pair<std::string, platform::SaveOutput*>> outputs) {
  std::stable_partition(outputs.begin(), outputs.end(), [](const auto& o) { return o.second && o.second->InPlace(); });
  for (auto& [path, output] : outputs) {
    if (!output) continue;
    std::string error;
    if (!CommitObjectFile(path.c_str(), *output, error)) throw std::runtime_error(error);
  }
}

// Text to a file, refused with the file's name where it cannot be written.
void WriteText(const std::string& path, const std::string& text) {
  std::ofstream file(path);
  if (!file || !(file << text) || !file.flush()) throw std::runtime_error(CannotOpenForWritingText(path));
}

// The beats of the notes' tempo map, or else of the audio (none for a GS file), to the file. A recognition
// that tracked the beat and found none leaves the file empty: the audio's own beats would contradict what it
// said and what its MIDI file carries.
void WriteBeats(const std::string& path, const TNotes& notes, const TPtr<TWavData>& audio, double seconds) {
  std::optional<TempoMap> map = notes.tempoMap;
  if (!map && !notes.noSteadyBeat && audio && audio->samples) {
    THwavSamples samples(*audio->samples);
    const BeatTrack track = TrackSampleBeats(samples, 0, samples.GetLength() - 1);
    if (track.found) map = track.Map();
  }
  std::ofstream file(path);
  if (!file) throw std::runtime_error(CannotOpenForWritingText(path));
  if (!map) {
    // A recognition that tracked the beat has said so already.
    if (!notes.noSteadyBeat) std::fprintf(stderr, "%s\n", Tr("rz-transcribe", "Доли не найдены"));
    return;
  }
  char line[64];
  for (const BeatPoint& beat : map->Beats(0.0, seconds)) {
    std::snprintf(line, sizeof line, "%.6f %lld %d\n", beat.seconds, static_cast<long long>(beat.bar), beat.beatInBar);
    file << line;
  }
  if (!file.flush()) throw std::runtime_error(CannotOpenForWritingText(path));
}

}  // namespace

int main(int argc, char** argv) {
  tools::SpeakTheUsersLanguage();
  if (tools::AsksForHelp(argc, argv)) return tools::Usage(UsageText(), true);
  platform::KeepLargeBlocksMapped();
  InstallAudioFileProbe();  // compressed audio is told and expanded as the program does it
  TArguments a;
  if (const int refused = Parse(argc, argv, a)) return refused;
  // No output may replace the input, nor the other output.
  if (Clashes(a)) return 1;
  // The output's extension chooses what is written.
  if (const std::string ext = tools::ForeignOutputExtension(a.out, {"mid", "midi", "musicxml", "mxl", "wne"}); !ext.empty())
    return BadValue(platform::Fill(
        Tr("rz-transcribe", "Расширение «.%1» выходного файла ничего не выбирает: rz-transcribe пишет MIDI-файл (.mid, "
                            ".midi), ноты MusicXML (.musicxml, .mxl) и файл нотного редактора (.wne)."),
        {ext}));
  // An input that is not there, that may not be read, or that is a folder, is named with the system's reason.
  if (const int reason = InputRefusal(a.in)) {
    std::fprintf(stderr, "%s\n", WithSystemReason(CannotOpenToReadText(a.in), reason).c_str());
    return 1;
  }
  // The standard output takes no text when an output's data goes there.
  std::FILE* listing = WritesToStandardOutput(a.out) || (!a.gs.empty() && WritesToStandardOutput(a.gs)) ? stderr : stdout;
  bool networkForScore = false;  // the network chosen for a score because no method was named
  try {
    // The settings' own checks refuse a value outside its range with the parameter's message.
    halgdat& settings = *GetAlgData();
    if (a.method != 0) settings.items[apPitchMethod].SetValue(a.method);
    if (a.search != 0) settings.items[apNoteMethod].SetValue(a.search);
    for (const auto& [id, value] : a.settings) settings.Item(static_cast<TAlgParam>(id)).SetValue(value);
    if (a.singleTrack) settings.items[apSingleTrack].SetValue(1);
    // A score of a recording with no method named is made as "Notes and score" makes it, by the network: the
    // default method's notes are the harmonics of every note. Any other output keeps the settings' method.
    const bool scoreOut = notation::NotationFormatOf(a.out) != notation::NotationFormat::None;
    const bool methodNamed = a.method != 0 || std::any_of(a.settings.begin(), a.settings.end(), [](const std::pair<int, int>& s) {
                               return s.first == apPitchMethod;
                             });
    networkForScore = scoreOut && !methodNamed && !IsGSFile(a.in);
    if (networkForScore) settings.items[apPitchMethod].SetValue(pmNetwork);
    // A score needs the music's bars: its beats are tracked whatever the method, as "Notes and score" does,
    // unless the run sets the beat tracker's switch itself.
    const bool beatsSet = std::any_of(a.settings.begin(), a.settings.end(), [](const std::pair<int, int>& s) {
      return s.first == apBeats || s.first == apNetBeats;
    });
    if (scoreOut && !beatsSet) {
      settings.Item(apBeats).SetValue(1);
      settings.Item(apNetBeats).SetValue(1);
    }
    if (a.key) {
      settings.items[apMidiKey].SetValue(a.key->fifths);
      settings.items[apMidiMinor].SetValue(a.key->minor ? 1 : 0);
    }

    const auto began = std::chrono::steady_clock::now();
    TPtr<TWinData> document;
    TPtr<TWavData> audio;
    double seconds = 0;
    if (IsGSFile(a.in)) {
      TPtr<TGSData> gs;
      LoadGSFile(a.in, gs);
      if (gs->spectrum) seconds = gs->spectrum->rows.size() * gs->spectrum->step / AnalysisRate;
      document = gs;
    } else {
      // Opened as the program opens an audio file: the whole audio selected.
      TPtr<TWavData> wave;
      LoadWavData(MakeFilePtr(a.in), wave);
      if (wave->samples && wave->samples->IsCut()) std::fprintf(stderr, "%s\n", wave->samples->CutText().c_str());
      seconds = static_cast<double>(wave->length) / AnalysisRate;
      document = wave;
      audio = wave;
    }
    // Asked again with the input open: a standard output that was closed has given its number to the
    // input, and /dev/stdout now leads there.
    if (Clashes(a)) return 1;
    // The network's model is checked before the analysis, whose task would report its fault as the
    // audio's.
    if (!IsGSFile(a.in) && settings.Value(apPitchMethod) == pmNetwork) RequireNetworkModel();
    wGenData options;
    const TRecognitionResult result = GetProcessorPlugin()->ProcessDocument(document, &options);
    if (!result.midi) throw std::runtime_error(Tr("rz-transcribe", "Распознавание не дало MIDI-документа"));
    // The notes as the tracker read them, before quantizing moves them.
    const TGsNoteExtras* extras = result.gs && result.gs->spectrum ? result.gs->spectrum->extras.get() : nullptr;
    const std::string beatNotes = a.beatNotes.empty() ? std::string() : BeatNotesText(TrackedBeatNotes(*result.midi->notes, extras));
    if (const std::optional<QuantizeSettings>& quantize = a.quantizing.Settings())
      QuantizeDocument(*result.midi->notes, notation::DocumentMapOf(*result.midi->notes), *quantize);
    // Every output of the run, or none: each is written in full first, and only then put in place.
    platform::SaveOutput midiOutput, gsOutput;
    if (scoreOut) {
      const TNotes& notes = *result.midi->notes;
      notation::NotationOptions sheet;
      sheet.title = result.midi->baseName;
      sheet.trackNames = notes.trackNames;
      sheet.oneInstrument = true;  // a recording is one instrument, whatever tracks the note search made
      sheet.key = a.key;
      std::string error;
      if (!notation::WriteNotationToOutput(a.out, notes, notation::DocumentMapOf(notes), sheet, midiOutput, error))
        throw std::runtime_error(error);
    } else if (IsNoteEditorFile(a.out)) {
      TPtr<hNEData> editor = MakeNoteEditorData(result.midi->source, result.midi->notes, result.midi->baseName);
      PrepareNoteEditorFile(*editor, a.out, midiOutput);
    } else {
      PrepareMidiFile(*result.midi, a.out, midiOutput);
    }
    const bool withGS = !a.gs.empty() && result.gs;
    if (withGS) PrepareGSFile(*result.gs, a.gs, gsOutput);
    CommitTogether({{a.out, &midiOutput}, {withGS ? a.gs : "", withGS ? &gsOutput : nullptr}});
    if (result.midi->notes->noSteadyBeat) {
      const TNotes& notes = *result.midi->notes;
      std::fprintf(stderr, "%s\n",
                   platform::Fill(Tr("rz-transcribe",
                                     "Доли не найдены: в записи нет устойчивой доли. Темп %1 и размер %2/%3 взяты из "
                                     "настроек, а не из музыки; задайте их в редакторе нот (Вид > «Темп и размер...» "
                                     "или «Отстучать темп»)."),
                                  {Decimal(notes.tempo, 0), std::to_string(notes.meterNumerator),
                                   std::to_string(1 << std::min<int>(notes.meterDenominator, 30))})
                       .c_str());
    }
    if (!a.beats.empty()) WriteBeats(a.beats, *result.midi->notes, audio, seconds);
    if (!a.beatNotes.empty()) WriteText(a.beatNotes, beatNotes);
    if (a.list) {
      // The channel the MIDI file writes a note on: notes with pitch bends take channels of their own.
      const auto written = WrittenMidiChannels(*result.midi->notes);
      for (const TNote* n : result.midi->notes->notes) {
        const auto channel = written.find(n);
        std::fprintf(listing, "%9.3f %9.3f %3d %6d %3d %3d\n", n->StartTime() / double(AnalysisRate),
                    n->EndTime() / double(AnalysisRate), (n->key + kFirstBandNote) & 0xFF, n->volume, n->track,
                    channel != written.end() ? channel->second : n->channel);
      }
    }
    const double spent = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    std::fprintf(stderr, "%s\n",
                 platform::Fill(Tr("rz-transcribe", "Нот: %1 из %2 с звука, за %3 с (%4x реального времени)"),
                                {std::to_string(result.midi->notes->notes.size()), Decimal(seconds, 2),
                                 Decimal(spent, 3), Decimal(spent > 0 ? seconds / spent : 0.0, 0)})
                     .c_str());
    DestroyProcessorPlugin();
    return 0;
  } catch (const TNetworkModelError& e) {
    // The message names the model's file at fault: the audio is not.
    std::fprintf(stderr, "%s\n", e.what());
    if (networkForScore)
      std::fprintf(stderr, "%s\n", Tr("rz-transcribe", "Ноты MusicXML без --method делает нейросеть; другой анализ выбирает --method 1..5."));
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", a.in.c_str(), e.what());
    // A MIDI file given for a recording: its notes are there already, and the other tool writes them.
    if (StartsAsMidiFile(a.in))
      std::fprintf(stderr, "%s\n",
                   Tr("rz-transcribe", "Это MIDI-файл: его ноты, и в формате MusicXML, пишет rz-midi (rz-midi ВХОД.mid ВЫХОД.musicxml)."));
    return 1;
  }
}
