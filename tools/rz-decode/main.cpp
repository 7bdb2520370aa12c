// rz-decode IN OUT.wav [--rate R] [--channels C] [--bits B]
// Reads IN through the audio file reader (every kind it knows, by extension: WAV, MPEG, AIFF, AU, ...) and
// writes the samples as a PCM WAV file. Defaults: the source's rate and channel count, 16 bits (or 8). An input
// that cannot be opened is named with the system's reason; an unreadable file (also one that fails while
// it is read) prints the reader's error text after its name ("IN: <text>"); both exit with status 1. So
// does an output that cannot be opened ("Не удается открыть файл <OUT> для записи.") or a failed write (a
// full disk: "Запись файла <OUT> не удалась."), with the system's reason on a second line; it leaves
// whatever OUT held before. OUT is saved as the program saves (a device or a pipe is written in place; a
// name of a descriptor such as /dev/stdout is written through it, at its position; a directory is refused;
// a link keeps leading to the file written). OUT may not be IN, by any name or descriptor: that is refused
// before anything is written. --help prints the usage (status 0), a wrong command line too (status 2).
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "audio/WaveExpansionTask.h"
#include "audio/WaveFileWriter.h"
#include "audio/WaveReader.h"
#include "core/FileReplace.h"
#include "core/ObjectFile.h"
#include "platform/base/Translation.h"
#include "tools/OutputExtension.h"
#include "tools/ToolUsage.h"

using platform::Tr;

namespace {

int Usage(bool asked = false) {
  return tools::Usage(Tr("rz-decode",
                         "Использование: rz-decode ВХОД ВЫХОД.wav [--rate ЧАСТОТА] [--channels КАНАЛЫ] "
                         "[--bits БИТ]\nПереводит аудио-файл ВХОД в файл PCM WAV (по умолчанию с частотой "
                         "дискретизации и каналами файла ВХОД, 16 бит)."),
                      asked);
}

bool ParseNumber(const char* text, unsigned long max, unsigned long* value) {
  char* end = nullptr;
  errno = 0;
  const unsigned long v = std::strtoul(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || v == 0 || v > max) return false;
  *value = v;
  return true;
}

int Fail(const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  return 1;
}

// The copy buffer holds 65536 frames (256 KB of 16-bit stereo: few writes), but never more than this many
// bytes.
constexpr size_t kMaxBufferBytes = size_t(16) << 20;

// The WAV writer writes 8 or 16 bits a sample: another width is refused in the writer's words, with the
// widths it writes below.
constexpr platform::TText kBadBitsText = RZ_TEXT("rz-decode", "Некорректное число бит на отсчет.");
constexpr platform::TText kAllowedBitsText = RZ_TEXT("rz-decode", "Допустимые значения: 8 и 16.");

}  // namespace

int main(int argc, char** argv) {
  tools::SpeakTheUsersLanguage();
  if (tools::AsksForHelp(argc, argv)) return Usage(true);
  std::vector<std::string> files;
  unsigned long rate = 0, channels = 0, bits = 16;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    unsigned long* option = arg == "--rate" ? &rate : arg == "--channels" ? &channels : arg == "--bits" ? &bits : nullptr;
    if (option) {
      const unsigned long max = option == &rate ? UINT32_MAX : UINT16_MAX;
      if (i + 1 >= argc || !ParseNumber(argv[++i], max, option)) return Usage();
    } else if (arg.size() > 1 && arg[0] == '-') {
      return Usage();
    } else {
      files.push_back(arg);
    }
  }
  if (files.size() != 2) return Usage();
  if (bits != 8 && bits != 16) return Fail(kBadBitsText + std::string("\n") + kAllowedBitsText.Shown());
  // A file size limit makes a write fail (and the copy be abandoned) instead of ending the process.
  std::signal(SIGXFSZ, SIG_IGN);
  const std::string sameFileText = CannotWriteTargetText(files[1]) + "\n" +
                                   Tr("rz-decode", "Выходной файл совпадает с входным.");
  if (IsSameFile(files[0], files[1])) return Fail(sameFileText);
  // The output is a WAV file whatever its name: a name of another kind of file is refused.
  if (const std::string ext = tools::ForeignOutputExtension(files[1], {"wav", "wave"}); !ext.empty()) {
    std::fprintf(stderr, "%s\n", platform::Fill(Tr("rz-decode", "Расширение «.%1» выходного файла ничего не выбирает: "
                                                               "rz-decode пишет только файлы WAV (.wav)."),
                                                {ext}).c_str());
    return Usage();
  }
  // A file that is not there, or that may not be read, is named with the system's reason.
  if (const int reason = ReadingRefusal(files[0]))
    return Fail(WithSystemReason(CannotOpenToReadText(files[0]), reason));

  TWaveReader reader;
  reader.SetReadThrough(true);  // read once from the start: a length the container does not state is not counted
  // The reader's words, after the file's name unless they name it already.
  const auto readerFailure = [&] { return Fail(NamingFile(files[0], reader.ShownError())); };
  if (!reader.Identify(files[0])) return readerFailure();
  if (rate == 0) rate = reader.FileFormat().rate;
  if (channels == 0) channels = reader.FileFormat().channels;
  if (!reader.OpenStream(uint32_t(rate), uint16_t(channels), uint16_t(bits))) return readerFailure();
  // Asked again with the input open: a standard output that was closed has given its number to the input,
  // and /dev/stdout now leads there.
  if (IsSameFile(files[0], files[1])) return Fail(sameFileText);

  TWaveFileWriter writer;
  if (!writer.Open(files[1], uint32_t(rate), uint16_t(channels), uint16_t(bits))) {
    // A format the header cannot hold has its own text; an output that cannot be made is named (or the
    // folder of unnamed files, when that is what failed).
    if (writer.FailureReason() == 0) return Fail(writer.ErrorText());
    const std::string& failed = writer.FailedName().empty() ? files[1] : writer.FailedName();
    return Fail(WithSaveOpenReason(CannotWriteTargetText(failed), files[1], writer.FailureReason()));
  }

  const size_t frameBytes = reader.OutputFormat().blockAlign;
  const uint32_t chunk = uint32_t(std::clamp<size_t>(kMaxBufferBytes / frameBytes, 1, 65536));
  std::vector<uint8_t> buffer(chunk * frameBytes);
  for (;;) {
    const uint32_t frames = reader.Read(buffer.data(), chunk);
    if (frames == 0) break;
    const uint32_t bytes = uint32_t(frames * frameBytes);
    if (writer.Write(buffer.data(), bytes) != bytes) {
      writer.Abandon();
      return Fail(WithSystemReason(WriteFailedText(files[1]), writer.FailureReason()));
    }
  }
  if (reader.ReadFailed()) {
    writer.Abandon();
    return readerFailure();
  }
  writer.Close();
  if (!writer.ErrorText().empty()) return Fail(WithSystemReason(WriteFailedText(files[1]), writer.FailureReason()));
  return 0;
}
