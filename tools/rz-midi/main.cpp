// rz-midi IN.mid OUT.mid: imports a MIDI file into a note document and exports it again, as opening and
// saving it in the program would, its notes quantised first with --quantize (tools/rz-midi/QuantizeOption.h);
// an OUT named .musicxml or .mxl is written as sheet music instead, titled
// by the input's name, in the key of --key (D, F#m, Bb, Ebm...) or else the key found from the notes. A file the reader refuses prints its error, with why on the line below,
// and exits with 1. The summary
// of what was read (notes, named tracks, tempo, meter, key) goes to the standard error stream, so that OUT
// may be /dev/stdout.
#include <csignal>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "core/DocumentTempoMap.h"
#include "core/FileReplace.h"
#include "core/MidiExport.h"
#include "core/MidiImport.h"
#include "core/ObjectFile.h"
#include "core/TNotes.h"
#include "core/TSerial.h"
#include "documents/notation/NotationFile.h"
#include "platform/base/Translation.h"
#include "tools/OutputExtension.h"
#include "tools/ToolUsage.h"
#include "tools/rz-midi/QuantizeOption.h"

using platform::Tr;

namespace {

// The reader's message, as the program shows it for a MIDI file it cannot open.
constexpr platform::TText kReadErrorText = RZ_TEXT("rz-midi", "Ошибка чтения MIDI-файла");

// Why the reader refused the file, on the line below the reader's message: what is wrong with it when the
// reader says so.
std::string RefusalReason(MIDIParser::TMidiParserResult code, const std::string& path, const MidiImportReport& report) {
  switch (code) {
    case MIDIParser::mpNoMemory: return Tr("rz-midi", "Не хватает памяти.");
    case MIDIParser::mpBadFormat:
      return report.refusal.empty() ? std::string(Tr("rz-midi", "Это не стандартный MIDI-файл.")) : report.refusal;
    case MIDIParser::mpCannotOpen: return WithSystemReason(CannotOpenToReadText(path), InputRefusal(path));
    default: return Tr("rz-midi", "Файл кончается раньше, чем его данные.");
  }
}

std::string UsageText() {
  return Tr("rz-midi",
            "Использование: rz-midi ВХОД.mid ВЫХОД.mid [--key ТОНАЛЬНОСТЬ] [--quantize СЕТКА [--strength П] "
            "[--swing П] [--ends]]\nЧитает MIDI-файл так, как его открывает "
            "программа, и сохраняет его снова; ВЫХОД с расширением .musicxml или .mxl получает ноты в формате "
            "MusicXML, в тональности --key (например D, F#m, Bb, Ebm) или найденной по нотам.\n"
            "--quantize СЕТКА  квантовать ноты по сетке темпа и размера файла: 1/1, 1/2, 1/4, 1/8, 1/16, 1/32, "
            "триоли с t на конце (1/8t)\n"
            "--strength П  насколько сдвигать ноты к сетке, 0..100 % (по умолчанию 100)\n"
            "--swing П  где лежит вторая линия каждой пары шагов сетки, 50..75 % (по умолчанию 50, ровно)\n"
            "--ends  квантовать и концы нот (иначе нота сдвигается целиком и сохраняет длину)");
}

// A value of --key, --quantize, --strength or --swing the tool cannot take: what is wrong, then the usage.
int BadValue(const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  return tools::Usage(UsageText());
}

// The notes as a whole MIDI file, for the writer of whole files.
class TMidiFileImage final : public TSerial {
public:
  explicit TMidiFileImage(const TNotes& notes) : notes_(notes) {}
  void Save(TBaseStream& stream) override { ExportMidi(notes_, stream); }
  void Load(TBaseStream&) override {}

private:
  const TNotes& notes_;
};

// Writes the notes as the program saves a document: to a new file of a unique name beside the target,
// which replaces the target when complete.
bool WriteMidi(const TNotes& notes, const std::string& path) {
  TMidiFileImage image(notes);
  std::string error;
  if (SaveObjectToFile(path.c_str(), image, error)) return true;
  std::fprintf(stderr, "%s\n", error.c_str());
  return false;
}

// The notes as sheet music, titled by the input file's name without its folder and extension.
bool WriteNotation(const TNotes& notes, const std::string& in, const std::string& path,
                   std::optional<notation::ScoreKey> key) {
  notation::NotationOptions options;
  options.key = key;
  const size_t slash = in.find_last_of('/');
  options.title = slash == std::string::npos ? in : in.substr(slash + 1);
  const size_t dot = options.title.find_last_of('.');
  if (dot != std::string::npos && dot > 0) options.title.resize(dot);
  options.trackNames = notes.trackNames;
  std::string error;
  if (notation::SaveNotationFile(path, notes, notation::DocumentMapOf(notes), options, error)) return true;
  std::fprintf(stderr, "%s\n", error.c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  tools::SpeakTheUsersLanguage();
  if (tools::AsksForHelp(argc, argv)) return tools::Usage(UsageText(), true);
  std::vector<char*> files;
  std::optional<notation::ScoreKey> key;
  TQuantizeOptions quantizing;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    std::string error;
    const int taken = quantizing.Take(argc, argv, i, error);
    if (taken < 0) return BadValue(error);
    if (taken > 0) continue;
    if (arg == "--key" && i + 1 < argc) {
      key = notation::KeyNamed(argv[++i]);
      if (!key) return BadValue(platform::Fill(Tr("rz-midi", "Тональности «%1» нет: например C, D, F#m, Bb, Ebm."), {argv[i]}));
    } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
      return tools::Usage(UsageText());
    } else {
      files.push_back(argv[i]);
    }
  }
  if (files.size() != 2) return tools::Usage(UsageText());
  if (std::string error; !quantizing.Finish(error)) return BadValue(error);
  const std::optional<QuantizeSettings>& quantize = quantizing.Settings();
  const char* in = files[0];
  const char* out = files[1];
  // A file size limit makes a write fail (and the save be abandoned) instead of ending the process.
  std::signal(SIGXFSZ, SIG_IGN);
  if (IsSameFile(in, out)) {
    const std::string refusal = CannotOpenForWritingText(out) + "\n" +
                                Tr("rz-midi", "Выходной файл совпадает с входным.");
    std::fprintf(stderr, "%s\n", refusal.c_str());
    return 1;
  }
  // The output's extension chooses what is written.
  if (const std::string ext = tools::ForeignOutputExtension(out, {"mid", "midi", "musicxml", "mxl"}); !ext.empty())
    return BadValue(platform::Fill(Tr("rz-midi", "Расширение «.%1» выходного файла ничего не выбирает: rz-midi пишет "
                                                 "MIDI-файл (.mid, .midi) и ноты MusicXML (.musicxml, .mxl)."),
                                   {ext}));
  TNotes notes;
  MidiImportReport report;
  const MIDIParser::TMidiParserResult code = ImportMidiFile(notes, in, &report);
  if (code != MIDIParser::mpOk) {
    std::fprintf(stderr, "%s: %s\n%s\n", in, kReadErrorText.Shown(), RefusalReason(code, in, report).c_str());
    return 1;
  }
  if (report.tempoOutsideMusic) std::fprintf(stderr, "%s\n", platform::Fill(kTempoOutsideMusicText.Shown(), {in}).c_str());
  if (quantize) QuantizeFileNotes(notes, *quantize, MidiFileDivision(in));
  const bool written = notation::NotationFormatOf(out) != notation::NotationFormat::None
                           ? WriteNotation(notes, in, out, key)
                           : WriteMidi(notes, out);
  if (!written) return 1;
  size_t named = 0;
  for (const std::string& name : notes.trackNames) named += name.empty() ? 0 : 1;
  char tempo[32];
  std::snprintf(tempo, sizeof tempo, "%.3f", notes.tempo);
  const std::string summary = platform::Fill(
      notes.minor ? Tr("rz-midi", "Нот: %1, именованных треков: %2, темп %3, размер %4/%5, тональность %6, минор")
                  : Tr("rz-midi", "Нот: %1, именованных треков: %2, темп %3, размер %4/%5, тональность %6, мажор"),
      {std::to_string(notes.events.size() / 2), std::to_string(named), tempo, std::to_string(notes.meterNumerator),
       std::to_string(1 << (notes.meterDenominator & 31)), std::to_string(notes.keySignature)});
  std::fprintf(stderr, "%s\n", summary.c_str());
  return 0;
}
