#include "core/MidiExport.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <unordered_map>
#include <vector>

#include "core/MidiTempoEvents.h"
#include "core/MidiBends.h"
#include "core/MidiVelocity.h"
#include "core/NoSteadyBeat.h"
#include "core/ProductInfo.h"
#include "core/TNotes.h"
#include "core/halgdat.h"
#include "core/hmid.h"

namespace {

constexpr double kSampleRate = 22050.0;  // times in notes are samples at the analysis rate
constexpr int kDivision = 120;           // ticks per quarter note of the files written
constexpr int kMapDivision = 480;        // of the files written with a tempo map: finer, and a dotted
                                         // quarter's or a triplet's beat on whole ticks
constexpr uint32_t kLargestTempo = 0xFFFFFF;  // the tempo event holds three bytes
constexpr uint32_t kLargestDelta = 0x0FFFFFFF; // the longest delta time a file may hold (four bytes)
// Readers count ticks in 32 bits, and the reader stops before an event at the last tick of that range (it
// lies at its "no limit" limit): later times are written at the tick before it.
constexpr uint32_t kLastTick = 0xFFFFFFFE;

// The tempo written, in microseconds per quarter note, and the tempo in quarter notes per minute that the
// ticks are counted in. A tempo that is not a positive number (only a corrupt document holds one) is taken
// as 120; one so slow or so fast that its event cannot hold it is taken as the nearest one it can, and the
// ticks follow it so that the notes keep their times.
struct FileTempo {
  uint32_t microseconds;
  double perMinute;
};

FileTempo ChooseTempo(double perMinute) {
  if (!std::isfinite(perMinute) || perMinute <= 0) perMinute = 120.0;
  const double microseconds = std::trunc(60000000.0 / perMinute + 0.5);
  if (microseconds > kLargestTempo) return {kLargestTempo, 60000000.0 / kLargestTempo};
  if (microseconds < 1) return {1, 60000000.0};
  return {static_cast<uint32_t>(microseconds), perMinute};
}

// How times become ticks: at one tempo, or by the tempo map the file's events make (then at the map's own
// division).
struct TickClock {
  double ticksPerMinute;
  const TempoMap* map = nullptr;
  int division = kDivision;
};

// The tick of a time in samples, the nearest one: time x ticks per minute / samples per minute. The product
// comes first, so that with a whole tempo it is exact. Rounding (not truncation) keeps the notes of a file
// that was read on their ticks when it is saved again: a time read from a tick lies within half a sample of
// it, on either side. Times before 0 lie at 0, times past the last tick at the last tick.
uint32_t TickOf(int32_t time, const TickClock& clock) {
  const double tick = clock.map ? std::floor(clock.map->QuarterAt(time / kSampleRate) * clock.division + 0.5)
                                : std::floor(time * clock.ticksPerMinute / (60 * kSampleRate) + 0.5);
  if (!(tick > 0)) return 0;
  return tick >= kLastTick ? kLastTick : static_cast<uint32_t>(tick);
}

// The tick of a note's end: at least one tick after its start, so that a note shorter than a tick is not
// written with no length, which a synthesizer would never sound.
uint32_t EndTickOf(const TNote& note, const TickClock& clock) {
  const uint32_t end = TickOf(note.end.time, clock);
  const uint32_t start = TickOf(note.start.time, clock);
  if (note.end.time <= note.start.time || end > start || start >= kLastTick) return end;
  return start + 1;
}

// Whether a note carries a bend to write.
bool IsBent(const TNote& note) { return note.bend && !note.bend->cents.empty() && note.bend->step > 0; }

// Where each note is written: its track, MIDI key, ticks and channel.
struct WrittenNote {
  const TNote* note;
  uint8_t track;
  uint8_t key;
  uint32_t start;
  uint32_t end;
  uint8_t channel;  // the note's own, unless bends moved it
};

// Notes of one key and channel in different tracks. A reader that merges the tracks (every player and
// synthesizer does) keeps one sounding note per key and channel, so a note off written at or after the
// start of the key's next note in another track would end that note as it starts, or cut it short. The
// earlier note ends a tick before the later one starts (its note on would end it there anyway); a note that
// began at that tick or the one before keeps its end, as no tick is left to end it on. Returns the notes'
// new end ticks.
std::unordered_map<const TNote*, uint32_t> EndsBeforeOtherTracks(std::vector<WrittenNote> notes) {
  auto group = [](const WrittenNote& n) { return (uint32_t(n.channel) << 8) | n.key; };
  std::sort(notes.begin(), notes.end(), [&](const WrittenNote& a, const WrittenNote& b) {
    if (group(a) != group(b)) return group(a) < group(b);
    return a.start != b.start ? a.start < b.start : a.end < b.end;
  });
  std::unordered_map<const TNote*, uint32_t> ends;
  std::vector<WrittenNote*> open;  // the group's notes that may still sound
  for (size_t i = 0; i < notes.size(); ++i) {
    WrittenNote& later = notes[i];
    if (i == 0 || group(notes[i - 1]) != group(later)) open.clear();
    for (WrittenNote* earlier : open) {
      if (earlier->track == later.track || earlier->end < later.start) continue;
      if (later.start < 1 || later.start - 1 <= earlier->start) continue;
      earlier->end = later.start - 1;
      ends[earlier->note] = earlier->end;
    }
    std::erase_if(open, [&](const WrittenNote* n) { return n->end < later.start; });
    open.push_back(&later);
  }
  return ends;
}

// An event as it goes to the file: its tick, and the track and MIDI key it is written with.
struct WrittenEvent {
  const TNoteEvent* event;
  uint32_t tick;
  uint8_t track;
  uint8_t key;
  uint8_t channel;
};

// The key, track and channel by which a reader pairs a note on with its note off.
uint32_t KeyOf(const WrittenEvent& w) {
  return (uint32_t(w.track) << 16) | (uint32_t(w.channel) << 8) | w.key;
}

// A reader pairs the note ons and offs of one key, track and channel in the order written: a note on ends
// the note of its key that still sounds, and the next note off ends the note on. Events of different
// times in the document fall on one tick of the file, so within a tick the events of each key are
// written as: the ends of notes begun at earlier ticks; then the notes that begin here, those that end
// sooner first, each note that also ends at this tick with its end right after its start. No note's end
// is then written before its start, and a note shorter than a tick ends before the next start of its key.
// Events of other keys keep their places, and so do the events of a key already in this order.
void OrderKeysWithinTicks(std::vector<WrittenEvent>& written, const TickClock& clock) {
  std::vector<size_t> slots;
  std::vector<WrittenEvent> ordered, starts;
  for (size_t first = 0; first < written.size();) {
    size_t last = first + 1;
    while (last < written.size() && written[last].tick == written[first].tick) ++last;
    if (last - first > 1) {
      const uint32_t tick = written[first].tick;
      slots.resize(last - first);
      for (size_t i = first; i < last; ++i) slots[i - first] = i;
      // Grouped by key; within a key the slots stay in file order.
      std::stable_sort(slots.begin(), slots.end(),
                       [&](size_t a, size_t b) { return KeyOf(written[a]) < KeyOf(written[b]); });
      for (size_t run = 0; run < slots.size();) {
        size_t runEnd = run + 1;
        while (runEnd < slots.size() && KeyOf(written[slots[runEnd]]) == KeyOf(written[slots[run]])) ++runEnd;
        if (runEnd - run > 1) {
          auto endTick = [&](const TNote& note) { return EndTickOf(note, clock); };
          auto beganHere = [&](const TNote& note) { return TickOf(note.start.time, clock) == tick; };
          ordered.clear();
          starts.clear();
          for (size_t s = run; s < runEnd; ++s) {
            const WrittenEvent& w = written[slots[s]];
            if (w.event->kind == TNoteEvent::kStart) starts.push_back(w);
            else if (!beganHere(*w.event->note)) ordered.push_back(w);
          }
          std::stable_sort(starts.begin(), starts.end(), [&](const WrittenEvent& a, const WrittenEvent& b) {
            return a.event->note->end.time < b.event->note->end.time;
          });
          for (const WrittenEvent& w : starts) {
            ordered.push_back(w);
            if (endTick(*w.event->note) == tick)
              ordered.push_back({&w.event->note->end, tick, w.track, w.key, w.channel});
          }
          for (size_t s = run; s < runEnd; ++s) written[slots[s]] = ordered[s - run];
        }
        run = runEnd;
      }
    }
    first = last;
  }
}

// The data of a time signature: numerator, the denominator's power of two, MIDI clocks a beat (24 a quarter
// note; a 6/8 beat is a dotted quarter), 8 32nd notes a quarter.
std::vector<uint8_t> TimeSignatureData(const Meter& meter) {
  int power = 0;
  while ((1 << power) < meter.denominator) ++power;
  const int clocks = static_cast<int>(std::lround(24 * meter.BeatQuarters()));
  return {static_cast<uint8_t>(meter.numerator), static_cast<uint8_t>(power), static_cast<uint8_t>(clocks), 8};
}

// The conductor track of a tempo map: its first tempo and meter at tick 0, every later one in tick order (a
// meter before a tempo at one tick).
void WriteTempoMap(const MidiTempoEvents& map, hmid& out, int division) {
  out.division = division;
  out.tempo = static_cast<int32_t>(map.tempos.front().microsecondsPerQuarter);
  const std::vector<uint8_t> first = TimeSignatureData(map.meters.front().meter);
  out.meterNumerator = first[0];
  out.meterDenominator = first[1];
  out.timeSignatureData = first;
  out.conductorChanges.clear();
  size_t t = 1, m = 1;
  while (t < map.tempos.size() || m < map.meters.size()) {
    const bool meterFirst = m < map.meters.size() && (t >= map.tempos.size() || map.meters[m].tick <= map.tempos[t].tick);
    if (meterFirst) {
      out.conductorChanges.push_back({map.meters[m].tick, 0x58, TimeSignatureData(map.meters[m].meter)});
      ++m;
    } else {
      const uint32_t us = map.tempos[t].microsecondsPerQuarter;
      out.conductorChanges.push_back({map.tempos[t].tick, 0x51,
                                      {static_cast<uint8_t>(us >> 16), static_cast<uint8_t>(us >> 8), static_cast<uint8_t>(us)}});
      ++t;
    }
  }
}

}  // namespace

namespace {

void WriteNotes(const TNotes& notes, hmid& out, std::unordered_map<const TNote*, uint8_t>* channelsOut) {
  out.copyright = notes.copyright;
  const FileTempo tempo = ChooseTempo(notes.tempo);
  out.tempo = static_cast<int32_t>(tempo.microseconds);
  TickClock clock{kDivision * tempo.perMinute};
  // A key signature holds -7 to 7 sharps; a document loaded from elsewhere may hold any byte, which readers
  // refuse as a file they cannot decode, so it is written as the nearest key there is.
  out.key = std::clamp<int32_t>(notes.keySignature, -7, 7);
  out.minor = notes.minor != 0 ? 1 : 0;
  out.meterNumerator = notes.meterNumerator;
  out.meterDenominator = notes.meterDenominator;
  // The events of the file the document was read from go back as they were, unless the meter or the key
  // has changed since: never turned into other values (a key of 8 sharps into 7, clocks per click into 24).
  if (notes.timeSignatureAsRead.Matches(notes.meterNumerator, notes.meterDenominator))
    out.timeSignatureData = notes.timeSignatureAsRead.data;
  if (notes.keySignatureAsRead.Matches(notes.keySignature, notes.minor))
    out.keySignatureData = notes.keySignatureAsRead.data;

  // A tempo map (found in the recording, or read from a MIDI file): its tempo and meter events, and the
  // notes' ticks by it, at the division of the file it was read from, whose ticks its changes lie on.
  std::optional<MidiTempoEvents> map;
  if (notes.tempoMap) {
    const int division = notes.tempoMapDivision >= 1 && notes.tempoMapDivision <= 0x7FFF ? notes.tempoMapDivision
                                                                                          : kMapDivision;
    map = MakeMidiTempoEvents(*notes.tempoMap, division);
    const std::optional<std::vector<uint8_t>> read = out.timeSignatureData;
    WriteTempoMap(*map, out, division);
    // The first time signature of the file read goes back as it was while it is still the map's first.
    if (read && notes.meterDenominator <= 6 &&
        map->meters.front().meter == Meter{notes.meterNumerator, 1 << notes.meterDenominator})
      out.timeSignatureData = read;
    clock = {0.0, &map->written, division};
  } else if (notes.noSteadyBeat) {
    // The file's one tempo and meter were not found in the music: a marker at its start says so.
    const std::string text = kNoSteadyBeatText.Shown();
    out.conductorChanges.push_back({0, 0x06, std::vector<uint8_t>(text.begin(), text.end())});
  }

  // A file read with key changes keeps its later keys while the document's key is still its first.
  if (notes.keyChanges.size() > 1 && notes.keyChanges.front().fifths == notes.keySignature &&
      notes.keyChanges.front().minor == notes.minor) {
    for (size_t i = 1; i < notes.keyChanges.size(); ++i) {
      const TKeySignatureChange& k = notes.keyChanges[i];
      hmid::TimedMeta change{TickOf(k.time, clock), 0x59, {static_cast<uint8_t>(k.fifths), k.minor}};
      const auto at = std::upper_bound(out.conductorChanges.begin(), out.conductorChanges.end(), change.tick,
                                       [](uint32_t tick, const hmid::TimedMeta& m) { return tick < m.tick; });
      out.conductorChanges.insert(at, std::move(change));
    }
  }

  const size_t names = std::min<size_t>(notes.trackNames.size(), 256);
  for (size_t i = 0; i < names; ++i) out.SetTrackName(static_cast<uint8_t>(i), notes.trackNames[i]);

  std::array<uint32_t, 256> lastTick{};
  std::array<uint8_t, 17> lastProgram;
  lastProgram.fill(255);
  // A gap longer than a delta time holds (2^28 - 1 ticks: 2.2 s at a microsecond a quarter note) goes on
  // through empty text events, so that no event comes early.
  auto putDelta = [&](uint8_t track, uint32_t tick) {
    tick = std::max(tick, lastTick[track]);
    while (tick - lastTick[track] > kLargestDelta) {
      out.PutDelta(track, kLargestDelta);
      out.EmptyText(track);
      lastTick[track] += kLargestDelta;
    }
    out.PutDelta(track, tick - lastTick[track]);
    lastTick[track] = tick;
  };

  std::vector<WrittenNote> kept;
  for (const TNoteEvent* e : notes.events) {
    const TNote& note = *e->note;
    if (e->kind != TNoteEvent::kStart || !note.IsPlayable()) continue;
    if (note.channel < 1 || note.channel > 16) continue;
    // Keys that give no MIDI note (only a loaded or edited document holds them) are left out.
    const uint8_t midiKey = static_cast<uint8_t>(note.key + 24);
    if (midiKey > 127) continue;
    // Track 0 is the conductor track, which is rebuilt on writing: its notes go to track 1.
    const uint8_t track = note.track == 0 ? 1 : note.track;
    kept.push_back({&note, track, midiKey, TickOf(note.start.time, clock), EndTickOf(note, clock),
                    note.channel});
  }
  // Notes with bends take channels where they bend alone; without any, every note keeps its channel.
  const bool bends = std::any_of(kept.begin(), kept.end(), [](const WrittenNote& n) { return IsBent(*n.note); });
  if (bends) {
    std::vector<TChannelNote> channelNotes;
    channelNotes.reserve(kept.size());
    for (const WrittenNote& n : kept) channelNotes.push_back({n.start, n.end, n.channel, IsBent(*n.note)});
    const std::vector<uint8_t> channels = ChannelsForBends(channelNotes);
    for (size_t i = 0; i < kept.size(); ++i) kept[i].channel = channels[i];
  }
  if (channelsOut) {
    for (const WrittenNote& n : kept) channelsOut->emplace(n.note, n.channel);
    return;
  }
  // A MIDI file read from disk is written as it sounds, its tracks' cuts included.
  const std::unordered_map<const TNote*, uint32_t> earlierEnds =
      notes.fromMidiFile ? std::unordered_map<const TNote*, uint32_t>{} : EndsBeforeOtherTracks(kept);
  std::unordered_map<const TNote*, const WrittenNote*> placeOf;
  placeOf.reserve(kept.size());
  for (const WrittenNote& n : kept) placeOf.emplace(n.note, &n);

  std::vector<WrittenEvent> written;
  written.reserve(2 * kept.size());
  for (const TNoteEvent* e : notes.events) {
    const TNoteEvent& event = *e;
    const auto place = placeOf.find(event.note);
    if (place == placeOf.end()) continue;
    const WrittenNote& n = *place->second;
    uint32_t tick = n.start;
    if (event.kind == TNoteEvent::kEnd) {
      const auto earlier = earlierEnds.find(event.note);
      tick = earlier == earlierEnds.end() ? n.end : earlier->second;
    }
    written.push_back({&event, tick, n.track, n.key, n.channel});
  }
  // A note lengthened to one tick may end after events that follow it in the document.
  std::stable_sort(written.begin(), written.end(),
                   [](const WrittenEvent& a, const WrittenEvent& b) { return a.tick < b.tick; });
  OrderKeysWithinTicks(written, clock);

  // With bends: the bend range at the start of every channel used, in the track of its first note; each
  // note's bend events, in its track, its first one just before its note on; a note without a bend puts
  // its channel's bend back to the centre.
  struct TPlannedBend {
    uint32_t tick;
    uint8_t track, channel;
    uint16_t value;
  };
  std::vector<TPlannedBend> planned;
  std::unordered_map<const TNote*, uint16_t> firstBend;
  std::array<uint16_t, 17> channelBend;
  channelBend.fill(kBendCentre);
  if (bends) {
    std::array<bool, 17> ranged{};
    for (const WrittenNote& n : kept) {
      if (ranged[n.channel]) continue;
      ranged[n.channel] = true;
      putDelta(n.track, 0);
      out.ControlChange(n.track, 101, 0, n.channel);
      putDelta(n.track, 0);
      out.ControlChange(n.track, 100, 0, n.channel);
      putDelta(n.track, 0);
      out.ControlChange(n.track, 6, static_cast<uint8_t>(kBendRangeCents / 100), n.channel);
      putDelta(n.track, 0);
      out.ControlChange(n.track, 38, 0, n.channel);
      putDelta(n.track, 0);
      out.ControlChange(n.track, 101, 127, n.channel);
      putDelta(n.track, 0);
      out.ControlChange(n.track, 100, 127, n.channel);
    }
    const auto tickOf = [&](int32_t time) { return TickOf(time, clock); };
    for (const WrittenNote& n : kept) {
      if (!IsBent(*n.note)) continue;
      const std::vector<TBendEvent> events =
          BendEventsOf(*n.note->bend, n.note->start.time, n.note->end.time, n.start, n.end, tickOf);
      firstBend[n.note] = events.front().value;
      for (size_t i = 1; i < events.size(); ++i) planned.push_back({events[i].tick, n.track, n.channel, events[i].value});
    }
    std::stable_sort(planned.begin(), planned.end(),
                     [](const TPlannedBend& a, const TPlannedBend& b) { return a.tick < b.tick; });
  }
  size_t nextBend = 0;
  auto putBend = [&](uint8_t track, uint32_t tick, uint8_t channel, uint16_t value) {
    putDelta(track, tick);
    out.PitchBend(track, value, channel);
    channelBend[channel] = value;
  };

  // Notes of one key that overlap in the file (a note on while its key still sounds) cannot be told apart
  // by a reader: the sounding note ends where the next one starts, and its own note off is not written.
  std::unordered_map<uint32_t, const TNote*> sounding;
  for (const WrittenEvent& w : written) {
    const TNote& note = *w.event->note;
    const uint32_t key = KeyOf(w);
    for (; nextBend < planned.size() && planned[nextBend].tick <= w.tick; ++nextBend) {
      const TPlannedBend& b = planned[nextBend];
      putBend(b.track, b.tick, b.channel, b.value);
    }
    if (w.event->kind == TNoteEvent::kEnd) {
      const auto playing = sounding.find(key);
      if (playing == sounding.end() || playing->second != &note) continue;
      sounding.erase(playing);
      putDelta(w.track, w.tick);
      out.NoteOff(w.track, w.key, w.channel);
      continue;
    }
    const auto playing = sounding.find(key);
    if (playing != sounding.end()) {
      putDelta(w.track, w.tick);
      out.NoteOff(w.track, w.key, w.channel);
      sounding.erase(playing);
    }
    if (note.program >= 0 && static_cast<uint8_t>(note.program) != lastProgram[w.channel]) {
      lastProgram[w.channel] = static_cast<uint8_t>(note.program);
      putDelta(w.track, w.tick);
      out.ProgramChange(w.track, static_cast<uint8_t>(note.program), w.channel);
    }
    if (bends) {
      const auto first = firstBend.find(&note);
      const uint16_t value = first == firstBend.end() ? kBendCentre : first->second;
      if (value != channelBend[w.channel]) putBend(w.track, w.tick, w.channel, value);
    }
    putDelta(w.track, w.tick);
    out.NoteOn(w.track, w.key, MidiVelocityOfVolume(note.volume), w.channel);
    sounding.emplace(key, &note);
  }
  for (; nextBend < planned.size(); ++nextBend) {
    const TPlannedBend& b = planned[nextBend];
    putBend(b.track, b.tick, b.channel, b.value);
  }
}

}  // namespace

void ExportNotesToMid(const TNotes& notes, hmid& out) { WriteNotes(notes, out, nullptr); }

std::unordered_map<const TNote*, uint8_t> WrittenMidiChannels(const TNotes& notes) {
  hmid scratch;
  std::unordered_map<const TNote*, uint8_t> channels;
  WriteNotes(notes, scratch, &channels);
  return channels;
}

void ExportMidi(const TNotes& notes, TBaseStream& sink) {
  hmid builder;
  ExportNotesToMid(notes, builder);
  builder.Write(sink);
}

void NewRecognitionNotes(const halgdat& settings, TPtr<TNotes>& out) {
  TPtr<TNotes> notes = TPtr<TNotes>::New();
  notes->copyright = std::string("Created with ") + ProductString;
  notes->tempo = settings.Value(apMidiTempo);
  notes->meterNumerator = static_cast<uint8_t>(settings.Value(apMidiMeterU));
  notes->meterDenominator = static_cast<uint8_t>(settings.Value(apMidiMeterD));
  notes->keySignature = static_cast<int8_t>(settings.Value(apMidiKey));
  notes->minor = settings.Value(apMidiMinor) != 0 ? 1 : 0;
  out = std::move(notes);
}
