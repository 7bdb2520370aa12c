// A transcription's meter as its notes divide the beats found: a simple meter whose beats the notes fill in
// thirds is written in compound time, a compound one whose beats they halve in simple time; a swing of long
// and short notes stays swung, and a MIDI file's meter stays as the file has it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/TNotes.h"
#include "documents/notation/BeatDivision.h"
#include "documents/notation/NotationFile.h"

namespace {

// The first <time> of a score's text, as "beats/beat-type".
std::string FirstTime(const std::string& text) {
  const size_t beats = text.find("<beats>"), type = text.find("<beat-type>");
  if (beats == std::string::npos || type == std::string::npos) return "none";
  return text.substr(beats + 7, text.find('<', beats + 7) - beats - 7) + "/" +
         text.substr(type + 11, text.find('<', type + 11) - type - 11);
}

size_t Occurrences(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

}  // namespace

TEST(BeatDivision, TheMeterOfAFoundMapFollowsHowTheNotesDivideItsBeats) {
  constexpr double kRate = 22050.0;
  using Lay = std::vector<double>;  // a beat's onsets, as shares of the beat
  struct Case {
    const char* what;
    Meter found;             // the tracker's meter over 32 beats of 0.6 s, a downbeat on the first
    std::vector<Lay> lays;   // the beats' onsets, beat after beat in turn
    int fileDivision;        // 0: a map found here; else a MIDI file's ticks a quarter
    bool transcription;
    const char* written;
  };
  const double third = 1.0 / 3.0;
  const Lay thirds = {0, third, 2 * third}, longShort = {0, 2 * third}, halves = {0, 0.5};
  const Case cases[] = {
      {"a found 4/4 whose beats the notes fill in thirds", {4, 4}, {thirds}, 0, true, "12/8"},
      {"a found 2/4 of the same", {2, 4}, {thirds}, 0, true, "6/8"},
      {"a found 4/4 swung, long and short", {4, 4}, {longShort}, 0, true, "4/4"},
      {"a found 4/4 of straight eighths", {4, 4}, {halves}, 0, true, "4/4"},
      {"a found 6/8 whose beats the notes halve", {6, 8}, {halves}, 0, true, "2/4"},
      {"a found 6/8 of a jig's thirds", {6, 8}, {thirds}, 0, true, "6/8"},
      {"a MIDI file's 4/4 in triplets", {4, 4}, {thirds}, 480, true, "4/4"},
      {"a found 4/4 in triplets, not a transcription", {4, 4}, {thirds}, 0, false, "4/4"},
      // A jig heard as a swing: a quarter and an eighth to a beat, three eighths in every fourth beat.
      {"a found 4/4 of a jig's long and short beats", {4, 4}, {longShort, longShort, longShort, thirds}, 0, true, "12/8"},
      {"a found 2/4 of the same", {2, 4}, {longShort, longShort, longShort, thirds}, 0, true, "6/8"},
      // A swing with a triplet fill and straight eighths now and then stays swung.
      {"a found 4/4 swung, with fills and straight eighths", {4, 4}, {longShort, longShort, thirds, halves}, 0, true,
       "4/4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<double> beats;
    for (int i = 0; i < 32; ++i) beats.push_back(0.6 * i);
    TNotes notes;
    notes.tempoMap = TempoMap::FromBeats(beats, c.found, 0);
    notes.tempoMapDivision = c.fileDivision;
    size_t inThirds = 0;  // notes of beats that hold a third
    for (int i = 0; i + 1 < 32; ++i) {
      const Lay& lay = c.lays[static_cast<size_t>(i) % c.lays.size()];
      const bool holdsThird = std::any_of(lay.begin(), lay.end(), [](double at) { return at > 0.3 && at < 0.7 && at != 0.5; });
      inThirds += holdsThird ? lay.size() : 0;
      for (size_t k = 0; k < lay.size(); ++k) {
        const double start = 0.6 * (i + lay[k]);
        const double end = 0.6 * (i + (k + 1 < lay.size() ? lay[k + 1] : 1.0)) - 0.02;
        notes.NewNote(static_cast<int32_t>(start * kRate), static_cast<int32_t>(end * kRate),
                      static_cast<uint8_t>(60 + (i + static_cast<int>(k)) % 5 - 24), 0, 0, 1, 1);
      }
    }
    notation::NotationOptions options;
    options.oneInstrument = c.transcription;
    const std::string text = notation::NotationFileBytes(notes, notation::DocumentMapOf(notes), options,
                                                         notation::NotationFormat::MusicXml);
    EXPECT_EQ(FirstTime(text), c.written);
    // Written in a simple meter, every note of a beat in thirds is a triplet's; in a compound one none is.
    const bool compound = std::string(c.written).find("/8") != std::string::npos;
    EXPECT_EQ(Occurrences(text, "<time-modification>"), compound ? 0u : inThirds);
    // The bars are the ones found, whatever meter they are written in.
    EXPECT_EQ(Occurrences(text, "<measure "), 32u / static_cast<size_t>(c.found.BeatsPerBar()));
  }
}

// A found map's pickup of part of a beat, written in the other division: one division of the found beat (a
// swung quarter's short eighth, a compound beat's eighth) is one division of the written one, and the beats
// after it lie at their seconds on the written beats. A whole beat's pickup scales with the beat.
TEST(BeatDivision, APickupOfOneDivisionIsOneDivisionOfTheWrittenBeat) {
  struct Case {
    const char* what;
    Meter found, written;
    double leadBeats;       // of the found beat before the first whole beat (NaN: whole beats)
    double writtenPickup;   // quarters
    double firstBeatQuarter;  // where the first found beat lies, written
  };
  const double none = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {"a swung 4/4's eighth, written 12/8", {4, 4}, {12, 8}, 0.5, 0.5, 0.5},
      {"a swung 2/4's eighth, written 6/8", {2, 4}, {6, 8}, 0.5, 0.5, 0.5},
      {"a 6/8's eighth, written 2/4", {6, 8}, {2, 4}, 1.0 / 3.0, 0.5, 0.5},
      {"a 6/8's quarter (two eighths), written 2/4: scaled", {6, 8}, {2, 4}, 2.0 / 3.0, 2.0 / 3.0, 2.0 / 3.0},
      {"a 4/4's whole beat, written 12/8: scaled", {4, 4}, {12, 8}, none, 1.5, 1.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Beats of 0.6 s, the first of them the first downbeat: at 0.2 s after a lead of part of a beat, at
    // 0.6 s after a whole beat's.
    std::vector<double> beats;
    for (int i = 0; i < 24; ++i) beats.push_back((std::isnan(c.leadBeats) ? 0.6 : 0.2) + 0.6 * i);
    const size_t downbeat = 0;
    const TempoMap found = TempoMap::FromBeats(beats, c.found, downbeat, 100.0, c.leadBeats);
    const TempoMap written = notation::WithWrittenMeter(found, c.written);
    ASSERT_EQ(written.FirstMeter(), c.written);
    EXPECT_NEAR(written.PickupQuarters(), c.writtenPickup, 1e-9);
    EXPECT_NEAR(written.QuarterAt(beats[0]), c.firstBeatQuarter, 1e-9);
    // Every later beat a written beat after the one before, at its second.
    for (size_t i = 1; i < beats.size(); ++i)
      EXPECT_NEAR(written.QuarterAt(beats[i]), c.firstBeatQuarter + static_cast<double>(i) * c.written.BeatQuarters(), 1e-9);
    EXPECT_EQ(written.BarAtQuarter(written.QuarterAt(beats[downbeat])).number, 1);
  }
}
