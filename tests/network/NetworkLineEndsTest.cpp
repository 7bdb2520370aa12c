// Notes that end where their line moves on: a note still sounding when a note a few semitones from it is
// struck, no other sounding note lying nearer to that one, ends a frame before it; a chord's notes struck
// together, a wider leap, a farther note, a note already ended, a key struck again where its own note ends
// and a bent note take nothing over, and a bent note keeps its end.
#include "recognition/network/NetworkLineEnds.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr int kShortest = 6;

TEST(NetworkLineEnds, ANoteEndsWhereTheNextNoteOfItsLineIsStruck) {
  const struct {
    const char* name;
    std::vector<TNetworkNote> notes;  // start, frames, key, amplitude
    std::vector<int> frames;          // each note's frames after
    std::vector<bool> bent;           // which notes bend (empty: none)
  } cases[] = {
      {"a step up", {{0, 100, 40, 0.6}, {50, 50, 42, 0.7}}, {49, 50}, {}},
      {"a step down, the notes given in another order", {{50, 50, 38, 0.7}, {0, 100, 40, 0.6}}, {50, 49}, {}},
      {"a leap of the widest reach", {{0, 100, 40, 0.6}, {50, 50, 47, 0.7}}, {49, 50}, {}},
      {"a leap beyond it: another voice", {{0, 100, 40, 0.6}, {50, 50, 48, 0.7}}, {100, 50}, {}},
      {"struck with the note: a chord", {{0, 100, 40, 0.6}, {5, 95, 42, 0.7}}, {100, 95}, {}},
      {"struck as early as may be", {{0, 100, 40, 0.6}, {6, 94, 42, 0.7}}, {kShortest, 94}, {}},
      {"struck after the note ended", {{0, 40, 40, 0.6}, {50, 50, 42, 0.7}}, {40, 50}, {}},
      {"struck where the note ends", {{0, 50, 40, 0.6}, {50, 50, 42, 0.7}}, {50, 50}, {}},
      // Of the two sounding notes the nearer is the line's.
      {"a nearer note takes it", {{0, 100, 40, 0.6}, {0, 100, 45, 0.6}, {50, 50, 44, 0.7}}, {100, 49, 50}, {}},
      {"two as near both end", {{0, 100, 40, 0.6}, {0, 100, 44, 0.6}, {50, 50, 42, 0.7}}, {49, 49, 50}, {}},
      // A note of the same key sounding does not count as nearest: the other key's note is the line's.
      {"a unison held beside", {{0, 100, 40, 0.6}, {0, 100, 42, 0.6}, {50, 50, 42, 0.7}}, {49, 100, 50}, {}},
      // The key of the struck note ends there: its own note goes on, and takes nothing over.
      {"a key struck again", {{0, 100, 40, 0.6}, {3, 47, 42, 0.7}, {50, 50, 42, 0.7}}, {100, 47, 50}, {}},
      // Each note is judged against the notes as given: the note struck first ends it, and the one struck
      // later, nearer to it than to the note that took over, ends nothing.
      {"the first of two takes it", {{0, 100, 40, 0.6}, {30, 70, 42, 0.7}, {60, 40, 38, 0.7}}, {29, 70, 40}, {}},
      // A bent note is one sound gliding across keys: it keeps its end, and its glide ends nothing.
      {"a bent note struck", {{0, 100, 40, 0.6}, {50, 50, 42, 0.7}}, {100, 50}, {false, true}},
      {"a bent note sounding", {{0, 100, 40, 0.6}, {50, 50, 42, 0.7}}, {100, 50}, {true, false}},
      {"a bent note nearer: the line is its",
       {{0, 100, 40, 0.6}, {0, 100, 43, 0.6}, {50, 50, 42, 0.7}},
       {100, 100, 50},
       {false, true, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<TNetworkNote> ended = EndNotesWhereTheirLineMovesOn(c.notes, kShortest, c.bent);
    ASSERT_EQ(ended.size(), c.notes.size());
    for (size_t i = 0; i < ended.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(ended[i].frames, c.frames[i]);
      EXPECT_EQ(ended[i].start, c.notes[i].start);
      EXPECT_EQ(ended[i].key, c.notes[i].key);
      EXPECT_EQ(ended[i].amplitude, c.notes[i].amplitude);
    }
  }
}

}  // namespace
