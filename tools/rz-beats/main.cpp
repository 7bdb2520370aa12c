// rz-beats IN [--notes NOTES.mid | --beat-notes FILE]: the beat tracker alone on any audio file the program
// opens (read through its one audio reader, the channels mixed at the analysis rate), with the notes of a
// MIDI file as the recognition's found notes when given, or with the notes a recognition's tracker read
// (rz-transcribe --beat-notes: held as the analysis held them, which a MIDI file does not keep). Prints each beat as rz-transcribe --beats does (its time in seconds,
// its bar and its count in the bar), and to the standard error stream the tempo, the meter and the CPU
// seconds the tracker took (the files' reading not counted), then "no beat found" when there is none.
// Exit status 1 when a file cannot be read, 2 for a usage error; the messages speak the user's language.
#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "audio/AudioFileProbe.h"
#include "core/FileReplace.h"
#include "core/MidiImport.h"
#include "core/ObjectFile.h"
#include "core/TNotes.h"
#include "core/hfile.h"
#include "documents/TWavData.h"
#include "platform/base/Translation.h"
#include "recognition/HwavSamples.h"
#include "recognition/SampleBeats.h"
#include "tools/ToolUsage.h"

using platform::Tr;

namespace {

std::string UsageText() {
  return Tr("rz-beats",
            "Использование: rz-beats ВХОД [--notes НОТЫ.mid | --beat-notes ФАЙЛ]\n"
            "  Находит доли записи (любой аудио-файл, который открывает программа) и печатает каждую: время в\n"
            "  секундах, номер такта и доли в такте; темп, размер и время работы выводятся в стандартный поток\n"
            "  ошибок. --notes: ноты этого MIDI-файла идут в поиск долей как найденные распознаванием\n"
            "  --beat-notes: ноты, по которым искало доли распознавание (файл rz-transcribe --beat-notes)");
}

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

bool Unreadable(const std::string& path) {
  if (const int reason = InputRefusal(path)) {
    std::fprintf(stderr, "%s\n", WithSystemReason(CannotOpenToReadText(path), reason).c_str());
    return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  tools::SpeakTheUsersLanguage();
  if (tools::AsksForHelp(argc, argv)) return tools::Usage(UsageText(), true);
  const bool withMidiNotes = argc == 4 && std::strcmp(argv[2], "--notes") == 0;
  const bool withHeldNotes = argc == 4 && std::strcmp(argv[2], "--beat-notes") == 0;
  const bool withNotes = withMidiNotes || withHeldNotes;
  if ((argc != 2 && !withNotes) || argv[1][0] == '-') return tools::Usage(UsageText());
  InstallAudioFileProbe();  // compressed audio is told and expanded as the program does it
  const std::string in = argv[1];
  if (Unreadable(in) || (withNotes && Unreadable(argv[3]))) return 1;
  TPtr<TWavData> wave;
  std::vector<BeatNote> notes;
  try {
    LoadWavData(MakeFilePtr(in), wave);
    if (withHeldNotes) {
      std::ifstream file(argv[3], std::ios::binary);
      const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
      std::optional<std::vector<BeatNote>> read = BeatNotesFromText(text);
      if (!file.good() && !file.eof()) read.reset();
      if (!read) {
        std::fprintf(stderr, "%s: %s\n", argv[3], Tr("rz-beats", "это не ноты поиска долей (начало, конец, номер MIDI, сила в строке)"));
        return 1;
      }
      notes = std::move(*read);
    } else if (withNotes) {
      TNotes read;
      if (ImportMidiFile(read, argv[3]) != MIDIParser::mpOk) {
        std::fprintf(stderr, "%s: %s\n", argv[3], Tr("rz-beats", "Ошибка чтения MIDI-файла"));
        return 1;
      }
      notes = BeatNotesOf(read);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", in.c_str(), e.what());
    return 1;
  }
  if (!wave || !wave->samples) {
    std::fprintf(stderr, "%s: %s\n", in.c_str(), Tr("rz-beats", "в файле нет звука"));
    return 1;
  }
  THwavSamples samples(*wave->samples);
  const double before = CpuSeconds();
  const BeatTrack track = TrackSampleBeats(samples, 0, samples.GetLength() - 1, withNotes ? &notes : nullptr);
  const double spent = CpuSeconds() - before;
  if (track.found) {
    const TempoMap map = track.Map();
    for (double beat : track.beats) {
      const BeatPoint point = map.BeatNear(beat);
      std::printf("%.6f %lld %d\n", beat, static_cast<long long>(point.bar), point.beatInBar);
    }
  }
  std::fprintf(stderr, "tempo %.3f meter %d/%d downbeat %zu cpu %.6f\n", track.tempo, track.meter.numerator,
               track.meter.denominator, track.firstDownbeat, spent);
  if (!track.found) std::fprintf(stderr, "%s\n", Tr("rz-beats", "Доли не найдены"));
  return 0;
}
