// rz-midi IN.mid OUT.mid: imports a MIDI file into a note document and exports it again, as opening and
// saving it in the program would. A file the reader refuses prints its error and exits with 1. The summary
// of what was read (notes, named tracks, tempo, meter, key) goes to the standard error stream, so that OUT
// may be /dev/stdout.
#include <csignal>
#include <cstdio>
#include <string>

#include "core/FileReplace.h"
#include "core/MidiExport.h"
#include "core/MidiImport.h"
#include "core/ObjectFile.h"
#include "core/TNotes.h"
#include "core/TSerial.h"
#include "platform/base/Translation.h"
#include "translations/Language.h"

namespace {

// The reader's message, as the program shows it for a MIDI file it cannot open.
constexpr platform::TText kReadErrorText = RZ_TEXT("rz-midi", "Ошибка чтения MIDI-файла");

const char* CodeName(MIDIParser::TMidiParserResult code) {
  switch (code) {
    case MIDIParser::mpNoMemory: return "out of memory";
    case MIDIParser::mpBadFormat: return "not a valid Standard MIDI File";
    case MIDIParser::mpCannotOpen: return "cannot open the file";
    default: return "unexpected end";
  }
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

}  // namespace

int main(int argc, char** argv) {
  translations::UseSystemLanguage();  // the messages speak the user's language
  if (argc != 3) {
    std::fprintf(stderr, "usage: rz-midi IN.mid OUT.mid\n");
    return 2;
  }
  // A file size limit makes a write fail (and the save be abandoned) instead of ending the process.
  std::signal(SIGXFSZ, SIG_IGN);
  if (IsSameFile(argv[1], argv[2])) {
    const std::string refusal = CannotOpenForWritingText(argv[2]);
    std::fprintf(stderr, "%s (the output file is the input file)\n", refusal.c_str());
    return 1;
  }
  TNotes notes;
  const MIDIParser::TMidiParserResult code = ImportMidiFile(notes, argv[1]);
  if (code != MIDIParser::mpOk) {
    std::fprintf(stderr, "%s: %s (%s, code %d)\n", argv[1], kReadErrorText.Shown(), CodeName(code), int(code));
    return 1;
  }
  if (!WriteMidi(notes, argv[2])) return 1;
  size_t named = 0;
  for (const std::string& name : notes.trackNames) named += name.empty() ? 0 : 1;
  std::fprintf(stderr, "%zu notes, %zu named tracks, tempo %.3f, meter %d/%d, key %d %s\n", notes.events.size() / 2,
              named, notes.tempo, notes.meterNumerator, 1 << (notes.meterDenominator & 31), notes.keySignature,
              notes.minor ? "minor" : "major");
  return 0;
}
