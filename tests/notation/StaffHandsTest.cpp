// The hands of a grand staff: textures where the two hands come close, each note on the staff of the hand
// that plays it.
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "documents/notation/StaffHands.h"

using notation::OnUpperStaff;
using notation::PlacedNote;

namespace {

// A note of one hand: its start and length in eighths (24 divisions), its key.
struct HandNote {
  int start, length, key;
};

// Repeats `figure` (eighths from 0) every `every` eighths, `times` times.
std::vector<HandNote> Repeated(const std::vector<HandNote>& figure, int every, int times) {
  std::vector<HandNote> out;
  for (int i = 0; i < times; ++i)
    for (const HandNote& n : figure) out.push_back({n.start + i * every, n.length, n.key});
  return out;
}

}  // namespace

TEST(StaffHands, EachHandKeepsItsNotesWhereTheHandsComeClose) {
  struct Case {
    const char* what;
    std::vector<HandNote> right, left;
  };
  const Case cases[] = {
      // C major: the melody leaps down from C5 to D4 and C4 while the left hand's broken chord goes on.
      {"an Alberti bass under a melody that leaps down to middle C",
       {{0, 2, 64}, {2, 2, 67}, {4, 4, 72}, {8, 2, 62}, {10, 2, 60}, {12, 2, 59}, {14, 2, 60}},
       Repeated({{0, 1, 48}, {1, 1, 55}, {2, 1, 52}, {3, 1, 55}}, 4, 4)},
      // The right hand's chords go down to B3 and A3 over the left hand's octaves.
      {"right-hand chords whose lowest notes dip under middle C",
       {{0, 2, 64}, {0, 2, 67}, {0, 2, 72}, {2, 2, 62}, {2, 2, 67}, {2, 2, 71}, {4, 2, 59}, {4, 2, 62}, {4, 2, 67},
        {6, 2, 57}, {6, 2, 60}, {6, 2, 65}, {8, 4, 59}, {8, 4, 62}, {8, 4, 67}},
       {{0, 4, 36}, {0, 4, 48}, {4, 2, 43}, {4, 2, 55}, {6, 2, 41}, {6, 2, 53}, {8, 4, 43}, {8, 4, 55}}},
      // A jig's accompaniment: the bass, then the chord an octave above it, under the melody.
      {"the left hand's chords an octave above its bass",
       Repeated({{0, 1, 71}, {1, 1, 72}, {2, 1, 69}, {3, 1, 71}}, 4, 4),
       Repeated({{0, 2, 45}, {2, 2, 57}, {2, 2, 60}, {2, 2, 64}}, 4, 4)},
      // A pickup alone from middle C, then the melody over the left hand's F3 and repeated C4, as a ballad opens.
      {"a lone melody from middle C before the left hand enters",
       {{0, 1, 60}, {1, 1, 61}, {2, 1, 63}, {3, 1, 61}, {4, 2, 60}, {6, 2, 67}, {6, 2, 69}, {8, 1, 65}, {8, 2, 69},
        {8, 1, 72}},
       {{6, 1, 53}, {6, 1, 60}, {7, 1, 60}}},
      // A bass line alone from C2 up to A3, then the melody enters high over it.
      {"a lone bass line from C2 before the right hand enters",
       {{8, 2, 72}, {10, 2, 74}, {12, 4, 76}},
       {{0, 1, 36}, {1, 1, 43}, {2, 1, 48}, {3, 1, 52}, {4, 1, 55}, {5, 1, 57}, {6, 2, 55}, {8, 2, 48}, {10, 2, 52},
        {12, 4, 55}}},
      // The melody walks down across middle C to F sharp 3 while the bass climbs to E3 and holds it: two lines
      // a whole tone apart, each in its own hand.
      {"a melody across middle C down to a bass line that climbs to meet it",
       {{0, 4, 64}, {4, 2, 62}, {6, 2, 59}, {8, 4, 57}, {12, 4, 59}, {16, 2, 60}, {18, 2, 57}, {20, 4, 54}, {24, 4, 55}},
       {{0, 2, 48}, {4, 2, 43}, {8, 2, 45}, {12, 4, 50}, {16, 2, 52}, {20, 4, 52}}},
      // A close chord from middle C up over the left hand's C an octave below it: the chord is one hand's,
      // though with the bass it spans more than a hand reaches.
      {"a close chord from middle C over the left hand's C3",
       Repeated({{0, 2, 60}, {0, 2, 64}, {0, 2, 67}}, 2, 4), Repeated({{0, 2, 48}}, 2, 4)},
      // A major: the right hand's melody notes high and heard short (a quarter, an eighth) over the left hand's
      // broken chord from A2 up to A3 and back, which goes on alone between them.
      {"a broken chord in the bass that goes on alone under short melody notes",
       {{0, 2, 73}, {8, 1, 83}, {12, 1, 85}, {16, 1, 81}, {20, 1, 83}},
       Repeated({{0, 2, 45}, {2, 2, 52}, {4, 2, 57}, {6, 2, 52}}, 8, 3)},
      // E major: an oom-pah under a melody of half notes held over it; the left hand's chord after each bass
      // note (G sharp 3, B3, E4, then A3, C sharp 4, E4) is one hand's though its top lies a fourth up.
      {"an oom-pah's chords a fourth wide under a held melody",
       {{0, 4, 71}, {4, 4, 73}, {8, 4, 71}, {12, 4, 68}},
       {{0, 2, 40}, {2, 1, 56}, {2, 1, 59}, {2, 1, 64}, {4, 2, 47}, {6, 1, 56}, {6, 1, 59}, {6, 1, 64}, {8, 2, 45},
        {10, 1, 57}, {10, 1, 61}, {10, 1, 64}, {12, 2, 52}, {14, 1, 57}, {14, 1, 61}, {14, 1, 64}}},
      // G major: an Alberti bass whose top reaches over middle C (G3, D4, B3, D4; F sharp 3, C4, A3, C4) under a
      // melody of halves and quarters heard short, as a recording's piano notes die away: the figure goes on
      // alone between the melody's notes and is the left hand's throughout.
      {"an Alberti bass over middle C under melody notes heard short",
       {{0, 2, 71}, {4, 1, 74}, {6, 1, 79}, {8, 1, 78}, {10, 1, 76}, {12, 2, 74}, {16, 2, 72}, {18, 1, 69},
        {20, 1, 66}, {22, 1, 69}, {24, 2, 67}},
       [] {
         // Low, top, middle, top; two of each: G, D7, D, G.
         std::vector<HandNote> left;
         for (const auto& [at, low, top, middle] :
              {std::tuple{0, 55, 62, 59}, {8, 54, 60, 57}, {16, 54, 62, 57}, {24, 55, 62, 59}})
           for (const HandNote& n :
                Repeated({{at, 1, low}, {at + 1, 1, top}, {at + 2, 1, middle}, {at + 3, 1, top}}, 4, 2))
             left.push_back(n);
         return left;
       }()},
  };
  for (const Case& c : cases) {
    std::vector<PlacedNote> notes;
    std::vector<bool> expected;
    for (const auto& [hand, upper] : {std::pair{&c.right, true}, std::pair{&c.left, false}})
      for (const HandNote& n : *hand) {
        PlacedNote placed;
        placed.start = n.start * 24;
        placed.end = (n.start + n.length) * 24;
        placed.key = n.key;
        notes.push_back(placed);
        expected.push_back(upper);
      }
    const std::vector<bool> upper = OnUpperStaff(notes);
    ASSERT_EQ(upper.size(), notes.size()) << c.what;
    for (size_t i = 0; i < notes.size(); ++i)
      EXPECT_EQ(upper[i], expected[i]) << c.what << ": key " << notes[i].key << " at " << notes[i].start
                                       << (expected[i] ? " belongs to the right hand" : " belongs to the left hand");
  }
}
