// Stretches of a bar split into the note values a score writes.
#include <gtest/gtest.h>

#include <string>

#include "documents/notation/NoteValues.h"

using notation::BarRhythm;
using notation::SplitIntoValues;
using notation::ValuePiece;

namespace {

// The pieces as "type" with a dot per dot and a "3" for triplets, joined by spaces.
std::string Written(const std::vector<ValuePiece>& pieces) {
  std::string s;
  for (const ValuePiece& p : pieces) {
    if (!s.empty()) s += ' ';
    s += p.value.type;
    // This adds one '.' per dot, so an undotted piece adds nothing and a dotted half reads
    // "half.".
    s += std::string(p.value.dots, '.');
    if (p.value.triplet) s += '3';
  }
  return s;
}

// Lengths are in 48ths of a quarter: a bar is beats·192/beatType, so 4/4 gives 192, and both 3/4
// and 6/8 give 144.
BarRhythm Bar(int beats, int beatType, int pickupLength = 0) {
  BarRhythm r;
  r.barLength = beats * 4 * 48 / beatType;
  // Compound needs an eighth or shorter beat type and a beat count above 3 that divides by 3. So
  // 6/8 is compound, with a dotted-quarter beat of 72, while 5/8 (5 % 3 = 2) and 3/8 count single
  // beats of 24.
  r.compound = beatType >= 8 && beats > 3 && beats % 3 == 0;
  r.beat = r.compound ? 72 : 4 * 48 / beatType;
  // A pickup shortens the bar from the front: Bar(4, 4, 48) starts its notes at 144, so a one-beat
  // stretch there runs from 144 to 192.
  r.first = pickupLength ? r.barLength - pickupLength : 0;
  r.last = r.barLength;
  // No voice boundaries are given here; cases that need triplet spans call it again on their own
  // copy.
  r.FindTripletSpans({});
  return r;
}

}  // namespace

TEST(NoteValues, SplitsStretchesAsScoresWriteThem) {
  struct Case {
    const char* what;
    BarRhythm rhythm;
    int from, to;
    std::vector<int> boundaries;  // the voice's, for its triplet spans
    const char* written;
  };
  const Case cases[] = {
      {"a whole bar of 4/4", Bar(4, 4), 0, 192, {}, "whole"},
      {"a half on beat 3", Bar(4, 4), 96, 192, {}, "half"},
      {"a half on beat 2 shows the middle", Bar(4, 4), 48, 144, {}, "quarter quarter"},
      {"a half on beat 2 of 3/4", Bar(3, 4), 48, 144, {}, "half"},
      {"a dotted half in 3/4", Bar(3, 4), 0, 144, {}, "half."},
      {"a dotted quarter on the downbeat", Bar(4, 4), 0, 72, {}, "quarter."},
      {"a dotted eighth and sixteenth", Bar(4, 4), 0, 36, {}, "eighth."},
      {"a sixteenth then a dotted eighth to the beat", Bar(4, 4), 12, 48, {}, "eighth."},
      {"an off-beat stretch ends at the beat first", Bar(4, 4), 24, 96, {}, "eighth quarter"},
      {"sixteenth-eighth-sixteenth keeps its eighth", Bar(4, 4), 12, 36, {}, "eighth"},
      {"a stretch over the beat from a sixteenth", Bar(4, 4), 12, 84, {}, "eighth. eighth."},
      {"6/8: a dotted quarter a beat", Bar(6, 8), 72, 144, {}, "quarter."},
      {"6/8: a whole bar", Bar(6, 8), 0, 144, {}, "half."},
      {"6/8: a quarter and an eighth stay within the beat", Bar(6, 8), 48, 96, {}, "eighth eighth"},
      {"6/8: no half note over the beat", Bar(6, 8), 0, 96, {}, "quarter. eighth"},
      {"a pickup of one beat", Bar(4, 4, 48), 144, 192, {}, "quarter"},
      {"a triplet eighth", Bar(4, 4), 0, 16, {16, 32}, "eighth3"},
      {"a triplet quarter after a triplet eighth", Bar(4, 4), 16, 48, {16}, "quarter3"},
      {"a note over a triplet span's end is split there", Bar(4, 4), 32, 96, {32}, "eighth3 quarter"},
  };
  for (const Case& c : cases) {
    BarRhythm r = c.rhythm;
    // Working on the copy r leaves cases[] unchanged for the other cases.
    if (!c.boundaries.empty()) r.FindTripletSpans(c.boundaries);
    // For 12..84 in 4/4 the pieces are 12..48 and 48..84, two dotted eighths of 36 each, split at
    // the beat.
    const std::vector<ValuePiece> pieces = SplitIntoValues(c.from, c.to, r);
    EXPECT_EQ(Written(pieces), c.written) << c.what;
    // The pieces follow each other and fill the stretch exactly.
    int at = c.from;
    for (const ValuePiece& p : pieces) {
      EXPECT_EQ(p.start, at) << c.what;
      at += p.value.duration;
    }
    EXPECT_EQ(at, c.to) << c.what;
  }
}

TEST(NoteValues, EveryStretchOfSixteenthsFillsExactly) {
  // Each stretch of whole sixteenths in a bar of 4/4, 3/4 and 6/8 splits into known values that fill it.
  for (const BarRhythm& r : {Bar(4, 4), Bar(3, 4), Bar(6, 8), Bar(5, 8)}) {
    // A step of 12 is one sixteenth; Bar(5, 8) gives a 120-division bar whose beat is 24.
    for (int from = 0; from < r.barLength; from += 12) {
      // Every stretch is at least a sixteenth long and may end exactly at the bar line, so 4/4
      // alone checks 16·17/2 = 136 stretches.
      for (int to = from + 12; to <= r.barLength; to += 12) {
        int at = from;
        for (const ValuePiece& p : SplitIntoValues(from, to, r)) {
          // Because this is an ASSERT, the first gap ends the whole test, and the stretches after
          // it go unchecked.
          ASSERT_EQ(p.start, at);
          ASSERT_NE(std::string(p.value.type), "64th") << from << ".." << to;  // no fallback piece
          at += p.value.duration;
        }
        ASSERT_EQ(at, to) << from << ".." << to << " in a bar of " << r.barLength;
      }
    }
  }
}
