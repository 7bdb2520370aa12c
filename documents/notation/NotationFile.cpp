#include "documents/notation/NotationFile.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <new>
#include <stdexcept>

#include "core/DocumentTempoMap.h"
#include "core/ObjectFile.h"
#include "core/ProductInfo.h"
#include "core/TBaseStream.h"
#include "core/TNotes.h"
#include "core/TSerial.h"
#include "documents/notation/MusicXmlText.h"
#include "documents/notation/MxlArchive.h"

namespace notation {

namespace {

constexpr double kNoteTimeRate = 22050.0;  // note times are samples at the analysis rate

bool EndsWith(const std::string& text, const std::string& tail) {
  if (text.size() < tail.size()) return false;
  return std::equal(tail.rbegin(), tail.rend(), text.rbegin(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  });
}

std::string Today() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &utc);
  return text;
}

// Bytes made ready before the save opens its file, written whole.
class BytesImage final : public TSerial {
public:
  explicit BytesImage(const std::string& bytes) : bytes_(bytes) {}
  void Save(TBaseStream& stream) override {
    for (char c : bytes_) stream.PutByte(c);
  }
  void Load(TBaseStream&) override {}

private:
  const std::string& bytes_;
};

}  // namespace

NotationFormat NotationFormatOf(const std::string& path) {
  if (EndsWith(path, ".musicxml")) return NotationFormat::MusicXml;
  if (EndsWith(path, ".mxl")) return NotationFormat::CompressedMusicXml;
  return NotationFormat::None;
}

std::optional<ScoreKey> DocumentKeyOf(const TNotes& notes) {
  // C major is every document's default: it names a key only where a MIDI file carried it, and not where
  // this program wrote the file (its MIDI files carry the key of the settings, C major unless one was set).
  const bool ownFile = notes.copyright == std::string("Created with ") + ProductString;
  if (notes.keySignature == 0 && notes.minor == 0 && (ownFile || !notes.keySignatureAsRead.Matches(0, 0))) return std::nullopt;
  return ScoreKey{std::clamp<int>(notes.keySignature, -7, 7), notes.minor != 0};
}

TempoMap DocumentMapOf(const TNotes& notes) { return DocumentTempoMap(notes); }

bool FoundInRecording(const TNotes& notes) { return notes.tempoMap && notes.tempoMapDivision == 0; }

std::string NotationFileBytes(const TNotes& notes, const TempoMap& map, const NotationOptions& options,
                              NotationFormat format) {
  NotationOptions keyed = options;
  if (!keyed.key && !keyed.namedKey) keyed.namedKey = DocumentKeyOf(notes);
  // A MIDI file's key changes, where the document's key is still the file's first.
  if (!keyed.key && keyed.keyChanges.empty() && notes.keyChanges.size() > 1 &&
      notes.keyChanges.front().fifths == notes.keySignature && notes.keyChanges.front().minor == notes.minor)
    for (const TKeySignatureChange& k : notes.keyChanges)
      keyed.keyChanges.push_back({k.time / kNoteTimeRate, {k.fifths, k.minor != 0}});
  // A MIDI file's tempo changes (or its one tempo) are marked where they lie, to within one per cent; a map
  // found in a recording is marked bar by bar where its tempo moves.
  if (!notes.tempoMap || notes.tempoMapDivision != 0) {
    keyed.marksAtTempoChanges = true;
    keyed.tempoMarkChange = std::min(keyed.tempoMarkChange, 0.01);
  }
  keyed.beatDivisionFromNotes = keyed.oneInstrument && FoundInRecording(notes);
  const Score score = LayOutScore(NotationNotesOf(notes), map, keyed);
  // A score no notation program opens is refused before its text is written.
  if (LeastScoreNotes(score) > kMostScoreNotes) throw std::length_error(kScoreTooLargeText.Shown());
  const std::string text = MusicXmlText(score, {options.title, ProductString, Today()});
  return format == NotationFormat::CompressedMusicXml ? MxlArchive(text) : text;
}

namespace {

// The bytes of the path's format, or false with the error text.
bool MakeBytes(const std::string& path, const TNotes& notes, const TempoMap& map, const NotationOptions& options,
               std::string& bytes, std::string& error) {
  const NotationFormat format = NotationFormatOf(path) == NotationFormat::CompressedMusicXml
                                    ? NotationFormat::CompressedMusicXml
                                    : NotationFormat::MusicXml;
  try {
    bytes = NotationFileBytes(notes, map, options, format);
    return true;
  } catch (const std::bad_alloc&) {
    error = WriteFailedText(path) + "\n" + platform::Tr("documents", "Не хватает памяти.");
    return false;
  } catch (const std::exception& e) {
    error = WriteFailedText(path) + "\n" + e.what();
    return false;
  }
}

}  // namespace

bool SaveNotationFile(const std::string& path, const TNotes& notes, const TempoMap& map,
                      const NotationOptions& options, std::string& error) {
  std::string bytes;
  if (!MakeBytes(path, notes, map, options, bytes, error)) return false;
  BytesImage image(bytes);
  return SaveObjectToFile(path.c_str(), image, error);
}

bool WriteNotationToOutput(const std::string& path, const TNotes& notes, const TempoMap& map,
                           const NotationOptions& options, platform::SaveOutput& output, std::string& error) {
  std::string bytes;
  if (!MakeBytes(path, notes, map, options, bytes, error)) return false;
  BytesImage image(bytes);
  return WriteObjectToOutput(path.c_str(), image, output, error);
}

}  // namespace notation
