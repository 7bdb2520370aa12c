// rz-live IN.wav OUT.mid [--method N] [--delay S] [--sent FILE]: the live road from the command line. IN is played by the
// "Virtual WAV Source" at real-time pace into the real-time engine, with the detector of the real-time
// dialog's list entry N (1 polyphonic sensors, 2 correlators, 3 monophonic sensors, 4 rhythm, 5 the note
// network, the default) set up as the dialog sets it with its default gates, the network with a delay of S
// seconds (0.25 to 1.5; 1 by default) and the recognition settings' defaults. The note-ons go to the
// "Virtual MIDI Log"; the recording, as the dialog's "Готово" hands it over, is written to OUT.mid. Prints
// every recorded note: its onset in the recording, the time its note-on went out (both from the start of
// the input, in seconds), the difference and its MIDI key; then a summary. Input is played for the file's
// length and the delay, and half a second more for the last notes to be decided. With --sent, every message
// the MIDI output took is written to FILE, a line each: its time from the start of the input in seconds
// and the message in hexadecimal (status byte last, as "904590"). An output that cannot be made (its folder
// missing or not the user's to write in) is refused before the input plays, and then nothing is written.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "core/FileReplace.h"
#include "core/MidiExport.h"
#include "core/ObjectFile.h"
#include "core/TNotes.h"
#include "core/halgdat.h"
#include "documents/TMidData.h"
#include "platform/base/Clock.h"
#include "platform/base/Translation.h"
#include "platform/mm/Devices.h"
#include "platform/mm/WavFile.h"
#include "recognition/NetworkAnalysis.h"
#include "recognition/PcSpeaker.h"
#include "recognition/RealTimeChoices.h"
#include "recognition/TRealTimeNetwork.h"
#include "recognition/TRealTimeZuzi.h"
#include "tools/ToolUsage.h"

using platform::Tr;

namespace {

std::string UsageText() {
  return Tr("rz-live",
            "Использование: rz-live ВХОД.wav ВЫХОД.mid [--method N] [--delay S] [--sent ФАЙЛ]\n"
            "  ВХОД играется источником «Virtual WAV Source» в реальном времени в модуль распознавания\n"
            "  в реальном времени; запись сохраняется в ВЫХОД.mid, каждая нота выводится с её началом и\n"
            "  временем, когда ушло её включение (в секундах от начала ввода)\n"
            "  --method N  алгоритм: 1 Полифонический - Сенсоры, 2 Одноголосье - Корреляторы,\n"
            "              3 Одноголосье - Сенсоры, 4 Детектирование ударов, 5 Нейросеть (по умолчанию)\n"
            "  --delay S   задержка нейросети в секундах, от 0.25 до 1.5 (по умолчанию 1)\n"
            "  --sent ФАЙЛ каждое сообщение, ушедшее на выход MIDI, записывается в ФАЙЛ строкой: его время\n"
            "              в секундах от начала ввода и само сообщение шестнадцатеричным числом");
}

struct TArguments {
  std::string in, out, sent;
  int method = kRealTimeNetworkChoice + 1;
  double delay = TRealTimeNetwork::kDefaultDelayMs / 1000.0;
};

bool Parse(int argc, char** argv, TArguments& a) {
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if ((arg == "--method" || arg == "--delay") && i + 1 < argc) {
      char* end = nullptr;
      const double value = std::strtod(argv[++i], &end);
      if (!end || *end || !std::isfinite(value)) return false;
      if (arg == "--method") {
        if (value != std::floor(value) || value < 1 || value > kRealTimeChoices) return false;
        a.method = static_cast<int>(value);
      } else {
        if (value < TRealTimeNetwork::kMinDelayMs / 1000.0 || value > TRealTimeNetwork::kMaxDelayMs / 1000.0) return false;
        a.delay = value;
      }
    } else if (arg == "--sent" && i + 1 < argc) {
      a.sent = argv[++i];
    } else if (arg.rfind("--", 0) == 0) {
      return false;
    } else {
      positional.push_back(arg);
    }
  }
  if (positional.size() != 2) return false;
  a.in = positional[0];
  a.out = positional[1];
  return true;
}

void Fail(const std::string& text) { throw std::runtime_error(text); }

// The error a new file at path would meet in its folder (one that is missing, or that the user may not write
// in), or 0: the outputs are looked at before the input plays for its whole length, so that a wrong name is
// told at once and no output is written when another cannot be. A path that exists is left to its save.
int NewFileRefusal(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) == 0) return 0;
  if (errno != ENOENT) return errno;
  const size_t slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  return access(folder.c_str(), W_OK | X_OK) == 0 ? 0 : errno;
}

// The process's CPU time, every thread.
double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  tools::SpeakTheUsersLanguage();
  if (tools::AsksForHelp(argc, argv)) return tools::Usage(UsageText(), true);
  TArguments a;
  if (!Parse(argc, argv, a)) return tools::Usage(UsageText());
  try {
    platform::WaveFormat format;
    std::vector<char> data;
    // A file that does not open is named with the system's reason, one that is no PCM WAV file as such.
    if (std::FILE* file = std::fopen(a.in.c_str(), "rb")) std::fclose(file);
    else Fail(platform::SourceFileErrorText(a.in, std::strerror(errno)));
    // The virtual input plays PCM WAV files alone: a recording in another format (AU, FLAC, MP3, a float WAV)
    // is told the tool that converts it.
    if (!platform::mmdetail::ReadPcmWav(a.in, format, data) || format.blockAlign == 0 || format.samplesPerSec == 0)
      Fail(platform::SourceFileErrorText(a.in, platform::kSourceNotPcmText.Shown()) + "\n" +
           Tr("rz-live", "rz-live играет файлы WAV с отсчётами PCM; другой звуковой файл переводит в такой rz-decode "
                         "(rz-decode ВХОД ВЫХОД.wav)."));
    const double length = static_cast<double>(data.size() / format.blockAlign) / format.samplesPerSec;
    for (const std::string& out : {a.out, a.sent})
      if (const int error = out.empty() ? 0 : NewFileRefusal(out))
        Fail(WithSaveOpenReason(CannotOpenForWritingText(out), out, error));

    platform::DeviceSettings devices;
    devices.alsa = false;
    devices.virtualDevices = true;
    devices.sourceFile = a.in;
    platform::SetDeviceSettings(devices);
    platform::ClearVirtualMidiLog();

    const halgdat& settings = *GetAlgData();
    const int choice = a.method - 1;
    TSilentPcSpeaker speaker;
    TRealTimeZuziExt engine(22050, 45, &speaker);
    engine.SetNetworkDelay(static_cast<int>(std::lround(a.delay * 1000)));
    engine.SetNetworkNoteSettings(NetworkNoteSettingsOf(settings));
    TNoteRecorder& recorder = engine.Recorder();
    recorder.NormalizeVelocities = true;
    recorder.SetVelocity(100);
    recorder.SetTranspose(0);
    recorder.SetProgram(settings.Value(apMusicPatch));
    if (!engine.SetWaveInDeviceByName(platform::kVirtualWavSource) ||
        !engine.SetMidiOutDeviceByName(platform::kVirtualMidiLog1) || !SetUpRealTimeChoice(engine, choice) ||
        !engine.OpenMidiOut())
      Fail(engine.ErrorText());
    const double cpu0 = CpuSeconds();
    const auto wall0 = std::chrono::steady_clock::now();
    if (!engine.StartSoundInput()) Fail(engine.ErrorText());
    const uint64_t startMs = platform::CurrentClock().NowMs();
    // The run is timed from the input's start: on a loaded machine starting it (the network made ready for
    // it) can take longer than the file lasts.
    const auto input0 = std::chrono::steady_clock::now();
    const uint64_t captured0 = platform::GetVirtualStatus().waveInCapturedBytes;
    recorder.MessageArray.clear();
    recorder.SampleClock = 0;
    SetRealTimeRecordingLimits(engine, choice, settings.Value(apMinDuration));
    recorder.StartRecording(false);

    // The file, the delay and half a second; the network's lag behind the input is told as it changes. A
    // network still behind then (a loaded machine) is waited for, up to kCatchUpSeconds more, so that the
    // file's last notes are made.
    constexpr double kCatchUpSeconds = 10.0;
    const double run = length + (choice == kRealTimeNetworkChoice ? a.delay : 0.0) + 0.5;
    double worst = 0;
    bool behind = false;
    for (;;) {
      const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - input0).count();
      if (elapsed >= run && (!behind || elapsed >= run + kCatchUpSeconds)) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      if (auto* network = dynamic_cast<TRealTimeNetwork*>(engine.Detector())) {
        const double lag = network->Behind();
        worst = std::max(worst, lag);
        if ((lag > 0.25) != behind) {
          behind = !behind;
          std::fprintf(stderr, "%s\n", platform::Fill(behind ? Tr("rz-live", "Нейросеть отстаёт от ввода на %1 с")
                                                             : Tr("rz-live", "Нейросеть догнала ввод"),
                                                      {std::to_string(lag).substr(0, 4)})
                                           .c_str());
        }
      }
    }
    // Input the source produced while no capture buffer was queued for it is lost.
    const uint64_t producedMs = platform::CurrentClock().NowMs() - startMs;
    const uint64_t captured = platform::GetVirtualStatus().waveInCapturedBytes - captured0;
    const double lostMs = std::max(0.0, double(producedMs) - captured * 1000.0 / (2.0 * engine.CaptureRate()) - 10.0);
    recorder.StopRecording();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    const double cpu = CpuSeconds() - cpu0;
    engine.StopSoundInput();

    TPtr<TNotes> notes;
    NewRecognitionNotes(settings, notes);
    notes->Clear();
    if (settings.Value(apSingleTrack)) engine.MakeNotes(notes.Get(), 1);
    else engine.MakeNotesByVelocity(notes.Get(), 9);
    TPtr<TMidData> document;
    MakeMidiData(TPtr<TGSData>(), notes, "RealTime", document);
    document->WriteFile(a.out);

    // The note-ons as they went out, by key in order; the recorded notes in order of their onsets.
    std::map<int, std::vector<double>> sent;
    for (const platform::MidiLogEntry& e : platform::VirtualMidiLog())
      if (e.kind == platform::MidiLogEntry::Message && (e.message & 0xF0) == 0x90 && ((e.message >> 16) & 0x7F) != 0)
        sent[static_cast<int>((e.message >> 8) & 0x7F)].push_back((static_cast<double>(e.timeMs) - double(startMs)) / 1000.0);
    std::vector<const TNote*> recorded(notes->notes.begin(), notes->notes.end());
    std::stable_sort(recorded.begin(), recorded.end(),
                     [](const TNote* x, const TNote* y) { return x->StartTime() < y->StartTime(); });
    std::map<int, size_t> taken;
    std::vector<double> delays;
    std::printf("%s\n", Tr("rz-live", "  начало  включение  задержка  нота"));
    for (const TNote* n : recorded) {
      const int key = (n->key + 24) & 0xFF;
      const double onset = n->StartTime() / 22050.0;
      const std::vector<double>& ons = sent[key];
      size_t& i = taken[key];
      // The note-on of this note: the first of its key not before its onset that no earlier note took.
      while (i < ons.size() && ons[i] < onset - 0.002) ++i;
      if (i < ons.size()) {
        const double on = ons[i++];
        delays.push_back(on - onset);
        std::printf("%8.3f %10.3f %9.3f %5d\n", onset, on, on - onset, key);
      } else {
        std::printf("%8.3f %10s %9s %5d\n", onset, "-", "-", key);
      }
    }
    if (!a.sent.empty()) {
      std::FILE* file = std::fopen(a.sent.c_str(), "w");
      if (!file) Fail(a.sent + ": " + std::strerror(errno));
      for (const platform::MidiLogEntry& e : platform::VirtualMidiLog())
        if (e.kind == platform::MidiLogEntry::Message)
          std::fprintf(file, "%.3f %06X\n", (static_cast<double>(e.timeMs) - double(startMs)) / 1000.0, e.message);
      if (std::fclose(file) != 0) Fail(a.sent + ": " + std::strerror(errno));
    }
    std::sort(delays.begin(), delays.end());
    const auto at = [&](double q) {
      return delays.empty() ? 0.0 : delays[std::min(delays.size() - 1, static_cast<size_t>(std::ceil(q * delays.size())) - (q > 0 ? 1 : 0))];
    };
    std::fprintf(stderr, "%s\n",
                 platform::Fill(Tr("rz-live", "Нот: %1 из %2 с ввода; задержка включения: медиана %3 с, у 95 процентов до %4 с, "
                                              "наибольшая %5 с; процессор: %6 одного ядра; наибольшее отставание %7 с; потеряно ввода %8 мс"),
                                {std::to_string(notes->notes.size()), std::to_string(length).substr(0, 5),
                                 std::to_string(at(0.5)).substr(0, 5), std::to_string(at(0.95)).substr(0, 5),
                                 std::to_string(delays.empty() ? 0.0 : delays.back()).substr(0, 5),
                                 std::to_string(100.0 * cpu / wall).substr(0, 4) + " %", std::to_string(worst).substr(0, 4), std::to_string(std::lround(lostMs))})
                     .c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
