// Notes written with the tempo map found in their recording: mido reads every found beat on a whole beat of
// the file (a quarter note, a dotted quarter in 6/8) within a millisecond of its time, every note within a
// tick of its time, and the bars from the time signatures: a pickup bar of its own length, then the meter.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <sstream>

#include "core/MidiExport.h"
#include "core/MidiImport.h"
#include "core/MidiTempoEvents.h"
#include "core/NoSteadyBeat.h"
#include "core/TMemStream.h"
#include "core/TNotes.h"
#include "tests/midi/ExportedBytes.h"
#include "tests/midi/MidiOracle.h"
#include "tests/support/TestSupport.h"

namespace {

using smftest::Exported;

constexpr double kMapTestRate = 22050;
constexpr uint8_t kMapBeatKey = 60 - 24;  // the notes on the beats: MIDI key 60

// Beats on whole samples from `first`, `count` of them, at a tempo going from `from` to `to` beats a minute,
// with a little jitter.
std::vector<double> MapBeats(double first, int count, double from, double to, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> jitter(-0.01, 0.01);
  std::vector<double> beats;
  double at = first;
  for (int i = 0; i < count; ++i) {
    beats.push_back(std::round((at + (i ? jitter(rng) : 0)) * kMapTestRate) / kMapTestRate);
    at += 60.0 / (from + (to - from) * i / count);
  }
  return beats;
}

struct MapFileEvent {
  uint32_t tick;
  int status, d1, d2;
  std::string text;
};

std::vector<MapFileEvent> MapDump(const std::string& path) {
  std::vector<MapFileEvent> events;
  for (const std::string& line : smftest::Oracle("dump " + rztest::ShellQuote(path))) {
    std::istringstream in(line);
    int track = 0;
    MapFileEvent e{};
    in >> track >> e.tick >> e.status >> e.d1 >> e.d2 >> e.text;
    events.push_back(e);
  }
  return events;
}

TEST(MidiTempoMap, FoundBeatsLieOnWholeBeatsOfTheFileAndNotesKeepTheirSeconds) {
  struct Case {
    const char* name;
    std::vector<double> beats;
    Meter meter;
    size_t downbeat;
    double leadBeats;  // the whole beats before the first found one
    std::vector<std::pair<uint32_t, std::string>> meters;  // tick and mido's time signature
  };
  const std::vector<Case> cases = {
      {"4/4 speeding up, a pickup of two beats", MapBeats(0.0, 80, 90, 150, 1), {4, 4}, 2, 0,
       {{0, "2/4/24/8"}, {960, "4/4/24/8"}}},
      {"3/4 slowing down after a second of silence", MapBeats(1.2, 60, 140, 100, 2), {3, 4}, 0, 3,
       {{0, "3/4/24/8"}}},
      {"6/8, its beat a dotted quarter, after a beat of lead-in", MapBeats(0.45, 50, 80, 84, 3), {6, 8}, 1, 1,
       {{0, "6/8/36/8"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TNotes notes;
    notes.tempoMap = TempoMap::FromBeats(c.beats, c.meter, c.downbeat);
    const TempoMap& map = *notes.tempoMap;
    for (double beat : c.beats) {
      const int32_t at = static_cast<int32_t>(std::lround(beat * kMapTestRate));
      notes.NewNote(at, at + 2000, kMapBeatKey, 100, 0, 1, 10);
    }
    std::mt19937 rng(5);
    std::uniform_int_distribution<int32_t> anywhere(0, static_cast<int32_t>(c.beats.back() * kMapTestRate));
    for (int i = 0; i < 300; ++i) {
      const int32_t start = anywhere(rng);
      notes.NewNote(start, start + 1 + anywhere(rng) % 20000, static_cast<uint8_t>(40 + i % 40), 100, 0, 2, 1);
    }
    rztest::TempDir dir;
    const std::string path = dir / "map.mid";
    rztest::WriteFileBytes(path, Exported(notes));

    // The beat notes lie on whole beats: 480 ticks a quarter note.
    const int beatTicks = static_cast<int>(std::lround(480 * c.meter.BeatQuarters()));
    std::vector<uint32_t> beatTicksFound;
    std::vector<std::pair<uint32_t, std::string>> meters;
    for (const MapFileEvent& e : MapDump(path)) {
      if ((e.status & 0xF0) == 0x90 && e.d2 > 0 && e.d1 == 60) beatTicksFound.push_back(e.tick);
      if (e.status == 0xFF && e.d1 == 0x58) meters.push_back({e.tick, e.text});
    }
    ASSERT_EQ(beatTicksFound.size(), c.beats.size());
    for (size_t i = 0; i < c.beats.size(); ++i)
      EXPECT_EQ(beatTicksFound[i], static_cast<uint32_t>((c.leadBeats + i) * beatTicks)) << i;
    EXPECT_EQ(meters, c.meters);

    // mido's seconds: each beat within a millisecond, each note within a tick of the file there.
    size_t beatIndex = 0;
    for (const smftest::OracleNote& n : smftest::OracleNotes(path)) {
      if (n.note == 60) {
        ASSERT_LT(beatIndex, c.beats.size());
        EXPECT_NEAR(n.startMs, c.beats[beatIndex] * 1000, 1.0) << beatIndex;
        ++beatIndex;
        continue;
      }
      // The note's time in the document: the nearest sample to mido's time; a tick is 60 / (tempo x 480) s.
      const double tickMs = 60000.0 / (map.TempoAt(n.startMs / 1000) * 480);
      bool found = false;
      for (const TNote* note : notes.notes) {
        if (note->key + 24 != n.note || note->track != 2) continue;
        if (std::abs(note->start.time / kMapTestRate * 1000 - n.startMs) <= tickMs) found = true;
      }
      EXPECT_TRUE(found) << "a note " << n.note << " at " << n.startMs << " ms lies more than a tick from every note of its key";
    }
    EXPECT_EQ(beatIndex, c.beats.size());
  }
}

TEST(MidiTempoMap, TempoEventsCarryTheirRoundingOnSoNoBeatDrifts) {
  // 2000 beats of a tempo whose microseconds are never whole: rounded afresh each beat, the file's clock
  // would run ahead by 0.5 us a beat, a millisecond over the piece.
  std::vector<double> beats;
  for (int i = 0; i < 2000; ++i) beats.push_back(0.5 + i * 0.4999993);
  const TempoMap map = TempoMap::FromBeats(beats, Meter{4, 4}, 0);
  const MidiTempoEvents events = MakeMidiTempoEvents(map, 480);
  ASSERT_GE(events.tempos.size(), 2u);
  double seconds = 0;
  uint32_t lastTick = 0, lastTempo = events.tempos.front().microsecondsPerQuarter;
  size_t next = 1;
  for (size_t i = 0; i < beats.size(); ++i) {
    const uint32_t tick = static_cast<uint32_t>((1 + i) * 480);
    while (next < events.tempos.size() && events.tempos[next].tick <= tick) {
      seconds += (events.tempos[next].tick - lastTick) / 480.0 * lastTempo / 1e6;
      lastTick = events.tempos[next].tick;
      lastTempo = events.tempos[next].microsecondsPerQuarter;
      ++next;
    }
    EXPECT_NEAR(seconds + (tick - lastTick) / 480.0 * lastTempo / 1e6, beats[i], 2e-6) << i;
    EXPECT_NEAR(events.written.SecondsAt(1.0 + i), beats[i], 2e-6) << i;
  }
}

TEST(MidiTempoMap, ACopyOfTheNotesKeepsTheMapAndAFileWithoutOneIsAsBefore) {
  TNotes notes;
  notes.NewNote(22050, 44100, 40, 100, 0, 1, 1);
  const std::vector<uint8_t> plain = Exported(notes);
  notes.tempoMap = TempoMap::FromBeats({0.3, 0.8, 1.3, 1.8}, Meter{3, 4}, 0);
  const TNotes copy(notes);
  ASSERT_TRUE(copy.tempoMap.has_value());
  EXPECT_EQ(*copy.tempoMap, *notes.tempoMap);
  EXPECT_EQ(Exported(copy), Exported(notes));
  EXPECT_NE(Exported(notes), plain);
  notes.tempoMap.reset();
  EXPECT_EQ(Exported(notes), plain);
}

// A document whose beat was not found says so: mido reads a marker with the text at the file's start, the
// notes are those of the file without it, the import sets the flag again, a copy keeps it; a found map
// (or the flag off) writes no marker, the file then as before.
TEST(MidiTempoMap, NotesWithoutASteadyBeatSaySoInAMarkerThatTheImportReadsBack) {
  rztest::TempDir dir;
  TNotes notes;
  notes.NewNote(22050, 44100, 40, 100, 0, 1, 1);
  notes.NewNote(33075, 55125, 45, 90, 0, 1, 1);
  const std::vector<uint8_t> plain = Exported(notes);
  notes.noSteadyBeat = true;
  const std::string marked = dir / "marked.mid", unmarked = dir / "plain.mid";
  rztest::WriteFileBytes(marked, Exported(notes));
  rztest::WriteFileBytes(unmarked, plain);
  std::vector<std::string> markers;
  for (const std::string& line : smftest::Oracle("dump " + rztest::ShellQuote(marked))) {
    std::istringstream in(line);
    int track = 0, status = 0, d1 = 0, d2 = 0;
    uint32_t tick = 0;
    in >> track >> tick >> status >> d1 >> d2 >> std::ws;
    std::string text;
    std::getline(in, text);
    if (status == 0xFF && d1 == 0x06) markers.push_back(std::to_string(track) + " " + std::to_string(tick) + " " + text);
  }
  EXPECT_EQ(markers, std::vector<std::string>{std::string("0 0 ") + kNoSteadyBeatText.source});
  EXPECT_EQ(smftest::OracleNotes(marked).size(), 2u);
  EXPECT_EQ(smftest::OracleNotes(marked), smftest::OracleNotes(unmarked));

  TNotes read;
  ASSERT_EQ(ImportMidiFile(read, marked), mpOk);
  EXPECT_TRUE(read.noSteadyBeat);
  EXPECT_TRUE(TNotes(read).noSteadyBeat);
  ASSERT_EQ(ImportMidiFile(read, unmarked), mpOk);
  EXPECT_FALSE(read.noSteadyBeat);

  notes.tempoMap = TempoMap::FromBeats({0.5, 1.0, 1.5, 2.0}, Meter{}, 0);
  const std::vector<uint8_t> mapped = Exported(notes);
  notes.noSteadyBeat = false;
  EXPECT_EQ(mapped, Exported(notes)) << "a found map, no marker";
  notes.tempoMap.reset();
  EXPECT_EQ(Exported(notes), plain);
}

}  // namespace
