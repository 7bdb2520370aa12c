// A transcription's meter as its notes divide the beats found: a simple meter whose beats the notes fill in
// thirds is written in compound time, a compound one whose beats they halve in simple time; a swing of long
// and short notes stays swung, and a MIDI file's meter stays as the file has it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/TNotes.h"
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
  struct Case {
    const char* what;
    Meter found;               // the tracker's meter over 32 beats of 0.6 s, a downbeat on the first
    std::vector<double> lays;  // each beat's onsets, as shares of the beat
    int fileDivision;          // 0: a map found here; else a MIDI file's ticks a quarter
    bool transcription;
    const char* written;
    bool triplets;  // every note written in a triplet, else none
  };
  const double third = 1.0 / 3.0;
  const Case cases[] = {
      {"a found 4/4 whose beats the notes fill in thirds", {4, 4}, {0, third, 2 * third}, 0, true, "12/8", false},
      {"a found 2/4 of the same", {2, 4}, {0, third, 2 * third}, 0, true, "6/8", false},
      {"a found 4/4 swung, long and short", {4, 4}, {0, 2 * third}, 0, true, "4/4", true},
      {"a found 4/4 of straight eighths", {4, 4}, {0, 0.5}, 0, true, "4/4", false},
      {"a found 6/8 whose beats the notes halve", {6, 8}, {0, 0.5}, 0, true, "2/4", false},
      {"a found 6/8 of a jig's thirds", {6, 8}, {0, third, 2 * third}, 0, true, "6/8", false},
      {"a MIDI file's 4/4 in triplets", {4, 4}, {0, third, 2 * third}, 480, true, "4/4", true},
      {"a found 4/4 in triplets, not a transcription", {4, 4}, {0, third, 2 * third}, 0, false, "4/4", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<double> beats;
    for (int i = 0; i < 32; ++i) beats.push_back(0.6 * i);
    TNotes notes;
    notes.tempoMap = TempoMap::FromBeats(beats, c.found, 0);
    notes.tempoMapDivision = c.fileDivision;
    for (int i = 0; i + 1 < 32; ++i)
      for (size_t k = 0; k < c.lays.size(); ++k) {
        const double start = 0.6 * (i + c.lays[k]);
        const double end = 0.6 * (i + (k + 1 < c.lays.size() ? c.lays[k + 1] : 1.0)) - 0.02;
        notes.NewNote(static_cast<int32_t>(start * kRate), static_cast<int32_t>(end * kRate),
                      static_cast<uint8_t>(60 + (i + static_cast<int>(k)) % 5 - 24), 0, 0, 1, 1);
      }
    notation::NotationOptions options;
    options.oneInstrument = c.transcription;
    const std::string text = notation::NotationFileBytes(notes, notation::DocumentMapOf(notes), options,
                                                         notation::NotationFormat::MusicXml);
    EXPECT_EQ(FirstTime(text), c.written);
    EXPECT_EQ(Occurrences(text, "<time-modification>"), c.triplets ? 31 * c.lays.size() : 0u);
    // The bars are the ones found, whatever meter they are written in.
    EXPECT_EQ(Occurrences(text, "<measure "), 32u / static_cast<size_t>(c.found.BeatsPerBar()));
  }
}
