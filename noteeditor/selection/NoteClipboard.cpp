/*
 * Converts a clip of note values to and from three clipboard forms. For MIDI, a temporary TNotes
 * is filled and exported, or a parsed file is imported into one and copied out. The listing is
 * ClipToText's lines with times shifted and a velocity column added. The record writes and reads
 * every field exactly.
 */
#include "noteeditor/selection/NoteClipboard.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <limits>
#include <sstream>

#include "core/MIDIParser.h"
#include "core/MidiVelocity.h"
#include "core/MidiExport.h"
#include "core/MidiImport.h"
#include "core/TMemStream.h"
#include "core/TNotes.h"
#include "platform/base/Translation.h"

namespace {

constexpr double kClipRate = 22050.0;
// ClipFromRecord rejects any text whose first line is not exactly this.
constexpr const char* kRecordHeading = "RO-ZARU notes 1";

}  // namespace

std::vector<uint8_t> ClipToMidi(const std::vector<TNoteValues>& clip, const TNotes* header) {
  TNotes notes;
  // Without a header, the temporary notes keep their own default tempo, meter and key.
  if (header) {
    notes.tempo = header->tempo;
    notes.meterNumerator = header->meterNumerator;
    notes.meterDenominator = header->meterDenominator;
    notes.keySignature = header->keySignature;
    notes.minor = header->minor;
  }
  std::vector<TNotes::TNewNote> entries;
  entries.reserve(clip.size());
  for (const TNoteValues& v : clip) entries.push_back({v.start, v.end, v.key, v.volume, v.program, v.track, v.channel});
  const std::vector<TNote*> made = notes.NewNotes(entries);
  // made[i] is matched to clip[i] by index; the flags are set after creation with the playing mark
  // cleared.
  for (size_t i = 0; i < made.size(); ++i) made[i]->flags.store(clip[i].flags & ~nfPlaying);
  std::vector<char> bytes;
  // The stream writes into `bytes`, which is then copied into the unsigned vector returned.
  TMemStream stream(bytes);
  ExportMidi(notes, stream);
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

bool ClipFromMidi(const uint8_t* bytes, size_t size, std::vector<TNoteValues>& clip) {
  clip.clear();
  // Null or empty input fails before any parsing, with `clip` already cleared.
  if (!bytes || size == 0) return false;
  MIDIParser::TMidiParser parser;
  if (parser.LoadImage(bytes, size) != MIDIParser::mpOk) return false;
  TNotes notes;
  if (ImportMidiNotes(notes, parser) != MIDIParser::mpOk) return false;
  // The parsed notes are still owned by the local TNotes here; only the values CopyNotes makes of
  // them leave this function.
  clip = CopyNotes(std::vector<TNote*>(notes.notes.begin(), notes.notes.end()));
  return true;
}

std::string ClipToText(const std::vector<TNoteValues>& clip) {
  std::string out;
  char line[96];
  for (const TNoteValues& v : clip) {
    // Times are divided by 22050 to give seconds, and the key is printed plus 24: start 44100
    // prints 2.000, stored key 36 prints 60.
    std::snprintf(line, sizeof line, "%9.3f %9.3f %3d %6d %3d %3d\n", v.start / kClipRate, v.end / kClipRate, v.key + 24,
                  static_cast<int>(v.volume), v.track, v.channel);
    out += line;
  }
  return out;
}

std::string ClipToListing(const std::vector<TNoteValues>& clip, int64_t origin) {
  std::string out = std::string("# ") +
                    platform::Tr("noteeditor", "начало и конец (секунды по шкале времени редактора), номер MIDI, "
                                               "громкость, трек, канал, скорость нажатия MIDI") +
                    "\n";
  std::vector<TNoteValues> placed;
  placed.reserve(clip.size());
  // Adding the origin may leave the int32 range, so times are clamped to [0, INT32_MAX]: start 100
  // with origin -500 becomes 0.
  const int64_t tMax = std::numeric_limits<int32_t>::max();
  for (TNoteValues v : clip) {
    v.start = static_cast<int32_t>(std::clamp<int64_t>(v.start + origin, 0, tMax));
    v.end = static_cast<int32_t>(std::clamp<int64_t>(v.end + origin, 0, tMax));
    placed.push_back(v);
  }
  const std::string lines = ClipToText(placed);
  // Each line of ClipToText ends with its channel: the velocity follows it.
  size_t from = 0;
  for (const TNoteValues& v : placed) {
    // The notes and the lines are walked in step, so each note's velocity lands on its own line.
    const size_t end = lines.find('\n', from);
    char velocity[8];
    std::snprintf(velocity, sizeof velocity, " %3d", static_cast<int>(MidiVelocityOfVolume(v.volume)));
    out.append(lines, from, end - from);
    out += velocity;
    out += '\n';
    from = end + 1;
  }
  return out;
}

std::string ClipToRecord(const std::vector<TNoteValues>& clip) {
  std::string out = std::string(kRecordHeading) + "\n";
  char line[160];
  for (const TNoteValues& v : clip) {
    // Flags are written whole, playing mark included; ClipFromRecord drops it again.
    std::snprintf(line, sizeof line, "%" PRId32 " %" PRId32 " %d %" PRId32 " %d %d %d %" PRIu32 "\n", v.start, v.end,
                  v.key, v.volume, v.program, v.track, v.channel, v.flags);
    out += line;
  }
  return out;
}

bool ClipFromRecord(const std::string& text, std::vector<TNoteValues>& clip) {
  clip.clear();
  std::istringstream in(text);
  std::string heading;
  if (!std::getline(in, heading) || heading != kRecordHeading) return false;
  std::string line;
  std::vector<TNoteValues> out;
  while (std::getline(in, line)) {
    // Blank lines are skipped, so a trailing newline or an empty record is accepted.
    if (line.empty()) continue;
    std::istringstream fields(line);
    // The fields are read into wider types so that a value out of a field's range is caught below
    // rather than wrapped.
    int64_t start, end, volume, flags;
    int key, program, track, channel;
    if (!(fields >> start >> end >> key >> volume >> program >> track >> channel >> flags)) return false;
    std::string rest;
    // A line with any extra token rejects the whole record.
    if (fields >> rest) return false;
    const int64_t tMax = std::numeric_limits<int32_t>::max();
    // The end must lie after the start, so a line "10 10 ..." fails, as does any field outside its
    // stored type's range.
    if (start < 0 || end <= start || end > tMax || key < 0 || key > 255 || volume < std::numeric_limits<int32_t>::min() ||
        volume > tMax || program < -128 || program > 127 || track < 0 || track > 255 || channel < 0 || channel > 255 ||
        flags < 0 || flags > std::numeric_limits<uint32_t>::max())
      return false;
    TNoteValues v;
    v.start = static_cast<int32_t>(start);
    v.end = static_cast<int32_t>(end);
    v.key = static_cast<uint8_t>(key);
    v.volume = static_cast<int32_t>(volume);
    v.program = static_cast<int8_t>(program);
    v.track = static_cast<uint8_t>(track);
    v.channel = static_cast<uint8_t>(channel);
    v.flags = static_cast<uint32_t>(flags) & ~nfPlaying;
    out.push_back(v);
  }
  // `clip` receives the notes only after every line has passed; a failure leaves it empty.
  clip = std::move(out);
  return true;
}
