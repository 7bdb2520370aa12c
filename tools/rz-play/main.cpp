// rz-play [--device NAME] [--speed PERCENT] FILE.mid: plays a MIDI file on a MIDI output device through the
// program's global MIDI player, as the MIDI window would, and returns when it has ended.
// rz-play --list: the device choices, one a line ("0 MIDI Mapper" first).
// The devices are ALSA's sequencer ports and the embedded synthesizer "FluidSynth" (which the mapper plays
// through where no port sounds); RZ_DEVICES=virtual (with RZ_MIDI_LOG=FILE) plays into a log, and the
// synthesizer then into the WAV file RZ_SINK_FILE.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "audio/MidiOutTable.h"
#include "audio/ZuziMidiOut.h"
#include "core/MidiImport.h"
#include "platform/base/ThreadQueue.h"
#include "platform/base/Translation.h"
#include "platform/base/Window.h"
#include "tools/ToolUsage.h"

using platform::Tr;

namespace {

int Usage(bool asked = false) {
  return tools::Usage(Tr("rz-play",
                         "Использование: rz-play [--device УСТРОЙСТВО] [--speed ПРОЦЕНТЫ] ФАЙЛ.mid | "
                         "rz-play --list\nПроигрывает MIDI-файл на устройстве вывода MIDI; --list "
                         "перечисляет устройства."),
                      asked);
}

}  // namespace

int main(int argc, char** argv) {
  tools::SpeakTheUsersLanguage();
  if (tools::AsksForHelp(argc, argv)) return Usage(true);
  std::string device, path;
  int speed = 100;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--list")) {
      for (uint32_t d = 0; d < GetMidiOutDeviceCount(); ++d) std::printf("%u %s\n", d, GetMidiOutDeviceName(d).c_str());
      return 0;
    }
    if (!std::strcmp(argv[i], "--device") && i + 1 < argc) {
      device = argv[++i];
    } else if (!std::strcmp(argv[i], "--speed") && i + 1 < argc) {
      char* end = nullptr;
      const long value = std::strtol(argv[++i], &end, 10);
      if (*end || value < 1 || value > 1000) return Usage();
      speed = static_cast<int>(value);
    } else if (argv[i][0] == '-' || !path.empty()) {
      return Usage();
    } else {
      path = argv[i];
    }
  }
  if (path.empty()) return Usage();

  TPtr<TNotes> notes = TPtr<TNotes>::New();
  MidiImportReport report;
  if (ImportMidiFile(*notes, path, &report) != MIDIParser::mpOk) {
    std::fprintf(stderr, "%s\n", platform::Fill(Tr("rz-play", "Ошибка чтения MIDI-файла: %1"), {path}).c_str());
    // What is wrong with the file, when the reader says so.
    if (!report.refusal.empty()) std::fprintf(stderr, "%s\n", report.refusal.c_str());
    return 1;
  }

  // The end notice comes to a window served by this thread's queue, as to a document window.
  bool ended = false;
  const platform::WindowHandle window = platform::CreateThreadWindow([&](const platform::Message& m) {
    if (m.message == WM_PLAY_END || m.message == WM_PLAYER_TAKEN) ended = true;
  });
  ZuziMidiOut& player = GetZuziMidiOut();
  try {
    if (!device.empty()) player.SetDevice(device);
    player.PlayAtSpeed(window, notes, speed, false);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", platform::Fill(Tr("rz-play", "Ошибка проигрывания MIDI: %1"), {e.what()}).c_str());
    platform::DestroyWindowHandle(window);
    return 1;
  }
  const uint64_t lengthMs = uint64_t(player.Player().GetLength()) * 1000 / ZuziMidiOut::kNotesRate;
  platform::Message message;
  while (!ended && platform::GetMessage(message)) platform::DispatchMessage(message);
  player.Stop(window);
  platform::DestroyWindowHandle(window);
  std::printf("%s\n", platform::Fill(Tr("rz-play", "Нот: %1, %2 мс"),
                                     {std::to_string(notes->notes.size()), std::to_string(lengthMs)})
                          .c_str());
  return 0;
}
