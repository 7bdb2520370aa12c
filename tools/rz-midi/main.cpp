// rz-midi IN.mid OUT.mid: imports a MIDI file into a note document and exports it again, as opening and
// saving it in the program would. A file the reader refuses prints its error and exits with 1.
#include <cstdio>
#include <string>

#include "core/MidiExport.h"
#include "core/MidiImport.h"
#include "core/TFStream.h"
#include "core/TNotes.h"

namespace {

// The reader's message, as the program shows it for a MIDI file it cannot open.
const char* kReadErrorText = "Ошибка чтения MIDI-файла";

const char* CodeName(MIDIParser::TMidiParserResult code) {
  switch (code) {
    case MIDIParser::mpNoMemory: return "out of memory";
    case MIDIParser::mpBadFormat: return "not a valid Standard MIDI File";
    case MIDIParser::mpCannotOpen: return "cannot open the file";
    default: return "unexpected end";
  }
}

// Writes the notes to a temporary file beside the target and renames it over the target when complete.
bool WriteMidi(const TNotes& notes, const std::string& path) {
  const std::string temporary = path + ".rz-midi.tmp";
  TFStream stream(temporary.c_str(), "wb");
  if (!stream.IsOpen()) {
    std::fprintf(stderr, "Не удается открыть файл <%s> для записи.\n", path.c_str());
    return false;
  }
  ExportMidi(notes, stream);
  if (!stream.Close() || std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::remove(temporary.c_str());
    std::fprintf(stderr, "Запись файла <%s> не удалась.\n", path.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: rz-midi IN.mid OUT.mid\n");
    return 2;
  }
  TNotes notes;
  const MIDIParser::TMidiParserResult code = ImportMidiFile(notes, argv[1]);
  if (code != MIDIParser::mpOk) {
    std::fprintf(stderr, "%s: %s (%s, code %d)\n", argv[1], kReadErrorText, CodeName(code), int(code));
    return 1;
  }
  if (!WriteMidi(notes, argv[2])) return 1;
  size_t named = 0;
  for (const std::string& name : notes.trackNames) named += name.empty() ? 0 : 1;
  std::printf("%zu notes, %zu named tracks, tempo %.3f, meter %d/%d, key %d %s\n", notes.events.size() / 2,
              named, notes.tempo, notes.meterNumerator, 1 << (notes.meterDenominator & 31), notes.keySignature,
              notes.minor ? "minor" : "major");
  return 0;
}
