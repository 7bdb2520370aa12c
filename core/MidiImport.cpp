#include "core/MidiImport.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <new>
#include <vector>

#include "core/MidiVelocity.h"
#include "core/NoSteadyBeat.h"
#include "core/TNotes.h"
#include "core/TempoMap.h"
#include "platform/base/Translation.h"

using namespace MIDIParser;

namespace {

constexpr uint32_t kSampleRate = 22050;  // times in notes are samples at the analysis rate
// Times are signed 32-bit samples and a note needs one sample after its start: a note that begins later
// or ends past the last sample (some 27 hours at 22050 Hz) cannot be held, and refuses the file.
constexpr uint64_t kLastTime = 0x7FFFFFFEu;
constexpr uint64_t kLastEnd = 0x7FFFFFFFu;
// The largest power of two of a meter's beat: 2^30 is the last one a signed 32-bit number holds.
constexpr uint8_t kLargestBeatPower = 30;


// The note's track: chunk c is track c, the first chunk is the last track (the conductor track of a file
// this system writes), and track numbers wrap into 1..255.
uint8_t TrackOf(int32_t chunk, uint32_t chunks) {
  const uint32_t c = chunk == 0 ? chunks : uint32_t(chunk);
  return static_cast<uint8_t>((c - 1) % 255 + 1);
}

// A key sounding in one track on one channel.
struct KeyPlaying {
  int32_t start;
  uint8_t program;
  uint8_t velocity;
};

// Keys by chunk, key and channel, in that order. Only sounding keys have an entry, so the state grows with
// the notes of the file and not with its claimed track count.
using KeyIndex = uint64_t;
KeyIndex IndexOf(int32_t chunk, uint8_t key, uint8_t channel) {
  return (uint64_t(uint32_t(chunk)) << 11) | (uint64_t(key) << 4) | channel;
}

// A time in samples as seconds with three decimals.
std::string SecondsText(uint64_t samples) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", static_cast<double>(samples) / kSampleRate);
  return text;
}

class Importer {
public:
  Importer(TNotes& notes, TMidiParser& parser, MidiImportReport& report)
      : notes_(notes), parser_(parser), report_(report) {}

  TMidiParserResult Run();

private:
  // False when the note would end past the last sample.
  bool Close(std::map<KeyIndex, KeyPlaying>::iterator playing, uint64_t end);
  // False for an event the document cannot hold as it stands.
  bool OnMeta(const TMidiEvent& event);
  // The signature event as the file holds it, with the document's values it gave.
  static void Keep(TSignatureAsRead& kept, const TMidiEvent& event, int32_t first, int32_t second);

  // Tells why a note at this time refuses the file: the document cannot hold it.
  void TellNoteTooLate(uint64_t time);

  TNotes& notes_;
  TMidiParser& parser_;
  MidiImportReport& report_;
  std::map<KeyIndex, KeyPlaying> playing_;
  // Notes come complete at their ends, out of start order once tracks or lengths differ: they join the
  // document together at the end.
  std::vector<TNotes::TNewNote> made_;
  uint8_t programs_[16] = {};
  bool haveTimeSignature_ = false;
  bool haveKeySignature_ = false;
  // Every time signature the map can hold, at its tick.
  std::vector<std::pair<uint32_t, Meter>> meters_;
  // Every key signature the document can hold, in the order read.
  std::vector<TKeySignatureChange> keys_;

  // The file's key changes, when it changes key.
  void TakeKeyChanges();

  // The file's tempo map, when its tempo or meter ever changes.
  void TakeTempoMap();
};

void Importer::TellNoteTooLate(uint64_t time) {
  report_.refusal = platform::Fill(
      platform::Tr("core", "Нота в %1 с лежит дальше, чем вмещает документ (%2 с)."),
      {SecondsText(time), SecondsText(kLastTime)});
}

bool Importer::Close(std::map<KeyIndex, KeyPlaying>::iterator playing, uint64_t end) {
  if (end > kLastEnd) {
    TellNoteTooLate(end);
    return false;
  }
  const KeyIndex index = playing->first;
  const int32_t chunk = static_cast<int32_t>(index >> 11);
  const uint8_t key = static_cast<uint8_t>((index >> 4) & 0x7F);
  const uint8_t channel = static_cast<uint8_t>(index & 0x0F);
  const KeyPlaying& state = playing->second;
  made_.push_back({state.start, static_cast<int32_t>(end), static_cast<uint8_t>(key - 24),
                   VolumeOfMidiVelocity(state.velocity), static_cast<int8_t>(state.program),
                   TrackOf(chunk, parser_.TrackCount()), static_cast<uint8_t>(channel + 1)});
  playing_.erase(playing);
  return true;
}

void Importer::Keep(TSignatureAsRead& kept, const TMidiEvent& event, int32_t first, int32_t second) {
  kept.present = true;
  kept.data.assign(event.data, event.data + event.length);
  kept.first = first;
  kept.second = second;
}

bool Importer::OnMeta(const TMidiEvent& event) {
  const std::string text(reinterpret_cast<const char*>(event.data), event.length);
  switch (event.data1) {
    case 0x02:
      if (notes_.copyright.empty()) notes_.copyright = text;
      break;
    case 0x03: {
      if (text.empty()) break;
      const uint8_t track = TrackOf(event.track, parser_.TrackCount());
      if (notes_.trackNames.size() < size_t(track) + 1) notes_.trackNames.resize(size_t(track) + 1);
      if (notes_.trackNames[track].empty()) notes_.trackNames[track] = text;
      break;
    }
    case 0x06:
      if (event.track == 0 && parser_.CurrentTick() == 0 && IsNoSteadyBeatMarker(text)) notes_.noSteadyBeat = true;
      break;
    case 0x58:
      if (event.length >= 2 && event.data[0] >= 1 && event.data[1] <= 6)
        meters_.push_back({parser_.CurrentTick(), Meter{event.data[0], 1 << event.data[1]}});
      if (!haveTimeSignature_ && event.length == 4) {
        // The beat is 2 to this power; beyond 2^30 it is no number the program can show or keep as it is,
        // and a meter written back from anything else would be another meter.
        if (event.data[1] > kLargestBeatPower) {
          report_.refusal = platform::Fill(
              platform::Tr("core", "Размер %1/2^%2: знаменатель размера не бывает больше 2^30."),
              {std::to_string(event.data[0]), std::to_string(event.data[1])});
          return false;
        }
        haveTimeSignature_ = true;
        notes_.meterNumerator = event.data[0];
        notes_.meterDenominator = event.data[1];
        Keep(notes_.timeSignatureAsRead, event, notes_.meterNumerator, notes_.meterDenominator);
      } else if (!haveTimeSignature_ && !notes_.timeSignatureAsRead.present) {
        // Of another length: the meter stays the default, and the event goes back as it came.
        Keep(notes_.timeSignatureAsRead, event, notes_.meterNumerator, notes_.meterDenominator);
      }
      break;
    case 0x59:
      if (event.length == 2 && static_cast<int8_t>(event.data[0]) >= -7 && static_cast<int8_t>(event.data[0]) <= 7 &&
          parser_.CurrentTime(kSampleRate) <= kLastTime)
        keys_.push_back({static_cast<int32_t>(parser_.CurrentTime(kSampleRate)), static_cast<int8_t>(event.data[0]),
                         static_cast<uint8_t>(event.data[1] != 0 ? 1 : 0)});
      if (!haveKeySignature_ && event.length == 2) {
        haveKeySignature_ = true;
        notes_.keySignature = static_cast<int8_t>(event.data[0]);
        notes_.minor = event.data[1] != 0 ? 1 : 0;
        Keep(notes_.keySignatureAsRead, event, notes_.keySignature, notes_.minor);
      } else if (!haveKeySignature_ && !notes_.keySignatureAsRead.present) {
        Keep(notes_.keySignatureAsRead, event, notes_.keySignature, notes_.minor);
      }
      break;
    default:
      break;
  }
  return true;
}

void Importer::TakeKeyChanges() {
  // Tracks of a format 1 file repeat the conductor's keys: of one time the first read holds (the header's
  // key is the first read too), and a key that repeats the one before is no change.
  std::stable_sort(keys_.begin(), keys_.end(),
                   [](const TKeySignatureChange& a, const TKeySignatureChange& b) { return a.time < b.time; });
  std::vector<TKeySignatureChange> changes;
  for (const TKeySignatureChange& k : keys_) {
    if (!changes.empty() && changes.back().time == k.time) continue;
    if (!changes.empty() && changes.back().fifths == k.fifths && changes.back().minor == k.minor) continue;
    changes.push_back(k);
  }
  if (changes.size() > 1) notes_.keyChanges = std::move(changes);
}

void Importer::TakeTempoMap() {
  if (parser_.IsSmpte() || parser_.Division() == 0) return;  // no quarter notes to count in
  const double division = parser_.Division();
  std::vector<TempoChange> tempos;
  bool changes = false;
  for (const TTempoPoint& point : parser_.TempoMap()) {
    if (point.tempo == 0) continue;
    const TempoChange change{point.tick / division, 60000000.0 / point.tempo};
    if (!tempos.empty() && point.tick > 0 && change.quartersPerMinute != tempos.back().quartersPerMinute) changes = true;
    tempos.push_back(change);
  }
  std::vector<MeterChange> meters;
  for (const auto& [tick, meter] : meters_) {
    if (!meters.empty() && tick > 0 && !(meter == meters.back().meter)) changes = true;
    if (meters.empty() && tick > 0 && !(meter == Meter{})) changes = true;  // 4/4 until then
    meters.push_back({tick / division, meter});
  }
  // A map outside music (a tempo of a microsecond a quarter note puts a million bars into a second) is not
  // taken, and the reader is told; a steady one too, whose bars the document then counts at music's tempo.
  TempoMap map = TempoMap::FromTempoChanges(tempos, meters);
  if (!map.WithinMusic(parser_.TotalTicks() / division)) {
    report_.tempoOutsideMusic = true;
    return;
  }
  if (!changes) return;
  notes_.tempoMap = std::move(map);
  notes_.tempoMapDivision = static_cast<int32_t>(parser_.Division());
}

TMidiParserResult Importer::Run() {
  parser_.Rewind();
  notes_.Clear();
  notes_.tempo = 120.0;
  for (const TTempoPoint& point : parser_.TempoMap()) {
    if (point.tick != 0) break;
    if (point.tempo != 0) notes_.tempo = 60000000.0 / point.tempo;
  }
  notes_.copyright.clear();
  notes_.keySignature = 0;
  notes_.minor = 0;
  notes_.meterNumerator = 4;
  notes_.meterDenominator = 2;
  notes_.timeSignatureAsRead = {};
  notes_.keySignatureAsRead = {};
  notes_.keyChanges.clear();
  notes_.tempoMap.reset();
  notes_.tempoMapDivision = 0;
  notes_.noSteadyBeat = false;
  notes_.fromMidiFile = false;

  TMidiEvent event;
  while (parser_.NextTimedEvent(event) == mpOk) {
    // In samples, rounded to the nearest one: through whole milliseconds a note on a tick would move up to
    // a millisecond early, and then a tick early when the notes are written again.
    const uint64_t time = parser_.CurrentTime(kSampleRate);
    switch (event.status >> 4) {
      case 0x8: {
        const auto playing = playing_.find(IndexOf(event.track, event.data1 & 0x7F, event.status & 0x0F));
        if (playing != playing_.end() && !Close(playing, time)) return mpBadFormat;
        break;
      }
      case 0x9: {
        const KeyIndex index = IndexOf(event.track, event.data1 & 0x7F, event.status & 0x0F);
        const auto playing = playing_.find(index);
        if (playing != playing_.end() && !Close(playing, time)) return mpBadFormat;
        const uint8_t velocity = event.data2 & 0x7F;
        if (velocity == 0) break;
        // A note the document cannot place where it lies (it would be moved, and shortened) refuses the file.
        if (time > kLastTime) {
          TellNoteTooLate(time);
          return mpBadFormat;
        }
        playing_.emplace(index, KeyPlaying{int32_t(time), programs_[event.status & 0x0F], velocity});
        break;
      }
      case 0xC:
        programs_[event.status & 0x0F] = event.data1 & 0x7F;
        break;
      case 0xF:
        if (event.status == 0xFF && !OnMeta(event)) return mpBadFormat;
        break;
      default:
        break;
    }
  }
  // Keys still sounding end with the file's last event, in the order chunk, key, channel.
  const uint64_t end = parser_.TicksToTime(parser_.TotalTicks(), kSampleRate);
  while (!playing_.empty())
    if (!Close(playing_.begin(), end)) return mpBadFormat;
  notes_.NewNotes(made_);
  notes_.fromMidiFile = true;
  TakeTempoMap();
  TakeKeyChanges();
  return mpOk;
}

}  // namespace

TMidiParserResult ImportMidiNotes(TNotes& notes, TMidiParser& parser, MidiImportReport* report) {
  MidiImportReport told;
  if (!report) report = &told;
  *report = {};
  if (parser.TrackCount() == 0) {
    notes.Clear();
    return mpOk;
  }
  try {
    return Importer(notes, parser, *report).Run();
  } catch (const std::bad_alloc&) {
    return mpNoMemory;
  }
}

TMidiParserResult ImportMidiFile(TNotes& notes, const std::string& path, MidiImportReport* report) {
  TMidiParser parser;
  const TMidiParserResult loaded = parser.LoadFile(path);
  if (loaded != mpOk) {
    if (report) *report = {parser.Refusal(), false};
    return loaded;
  }
  return ImportMidiNotes(notes, parser, report);
}
