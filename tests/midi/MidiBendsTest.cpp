// Pitch bends in written MIDI files: a bend's value between its points, the channels notes that bend are
// given, their bend events, and whole files: the bend range set on every channel used, the bends in the
// notes' tracks, and a document without bends written as before.
#include "core/MidiBends.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/MidiExport.h"
#include "core/TMemStream.h"
#include "core/TNotes.h"
#include "core/hmid.h"
#include "tests/support/TestSupport.h"

using rztest::ToHex;

namespace {

constexpr int32_t kBendSecond = 22050;  // 240 ticks at 120 quarter notes per minute

TNoteBendPtr Bend(int32_t offset, int32_t step, std::vector<int16_t> cents) {
  auto bend = std::make_shared<TNoteBend>();
  bend->offset = offset;
  bend->step = step;
  bend->cents = std::move(cents);
  return bend;
}

TEST(NoteBend, CentsBetweenAndBeyondItsPoints) {
  const TNoteBendPtr bend = Bend(100, 200, {0, 40, -20});
  struct Case {
    double time, cents;
  } cases[] = {{0, 0}, {100, 0}, {200, 20}, {300, 40}, {400, 10}, {500, -20}, {5000, -20}};
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(bend->CentsAt(c.time), c.cents) << c.time;
  EXPECT_EQ(TNoteBend{}.CentsAt(10), 0);
}

TEST(MidiBends, ValuesOfCents) {
  struct Case {
    double cents;
    int value;
  } cases[] = {{0, 8192}, {100, 12288}, {-100, 4096}, {200, 16383}, {-200, 0}, {450, 16383}, {-450, 0}, {1, 8233}};
  for (const Case& c : cases) EXPECT_EQ(BendValueOfCents(c.cents), c.value) << c.cents;
}

// Channels: notes in start order (start, end, channel, bends) and the channels they get.
TEST(MidiBends, ChannelsKeepBendsApart) {
  struct Case {
    const char* what;
    std::vector<TChannelNote> notes;
    std::vector<uint8_t> channels;
  } cases[] = {
      {"notes without bends keep their channels", {{0, 10, 1, false}, {0, 10, 1, false}, {5, 9, 3, false}}, {1, 1, 3}},
      {"a bending note beside another moves", {{0, 10, 1, false}, {2, 8, 1, true}}, {1, 2}},
      {"a plain note beside a bending one moves", {{0, 10, 1, true}, {2, 8, 1, false}}, {1, 2}},
      {"two bending notes part", {{0, 10, 1, true}, {0, 10, 1, true}, {0, 10, 1, true}}, {1, 2, 3}},
      {"a channel is free again at a note's end", {{0, 10, 1, true}, {10, 20, 1, true}}, {1, 1}},
      {"the tenth channel is the drums'", {{0, 10, 9, true}, {0, 10, 9, true}, {0, 10, 10, true}}, {9, 1, 10}},
      {"a plain note joins plain ones elsewhere", {{0, 10, 1, true}, {0, 10, 2, false}, {1, 9, 1, false}}, {1, 2, 2}},
  };
  for (const Case& c : cases) EXPECT_EQ(ChannelsForBends(c.notes), c.channels) << c.what;
  // Sixteen bending notes at once: fifteen channels, and the sixteenth takes the one whose note ends first.
  std::vector<TChannelNote> many;
  for (uint32_t i = 0; i < 16; ++i) many.push_back({0, 100 - i, 1, true});
  const std::vector<uint8_t> got = ChannelsForBends(many);
  for (size_t i = 0; i < 15; ++i) EXPECT_NE(got[i], 10) << i;
  EXPECT_EQ(got[15], 16);  // the fifteenth note (channel 16) ends first
}

TEST(MidiBends, EventsFollowTheCurveOnLaterTicks) {
  // Points every 2205 samples (12 ticks at 240 ticks a second), 0, 50 and 100 cents, then steady.
  const TNoteBendPtr bend = Bend(0, 2205, {0, 50, 100, 100, 100});
  const auto tickOf = [](int32_t t) { return static_cast<uint32_t>(t * 240 / kBendSecond); };
  const std::vector<TBendEvent> events = BendEventsOf(*bend, kBendSecond, kBendSecond + 11025, 240, 360, tickOf);
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].tick, 240u);
  EXPECT_EQ(events[0].value, 8192);
  EXPECT_EQ(events[1].tick, 264u);
  EXPECT_EQ(events[1].value, 10240);
  EXPECT_EQ(events[2].tick, 288u);
  EXPECT_EQ(events[2].value, 12288);
  // A note shorter than its curve takes none of the points past its end.
  EXPECT_EQ(BendEventsOf(*bend, kBendSecond, kBendSecond + 3000, 240, 272, tickOf).size(), 2u);
}

TNotes TwoOverlapping(bool withBends) {
  TNotes notes;
  TNote* a = notes.NewNote(0, kBendSecond, 36, -500, 0, 1, 1);    // MIDI 60
  TNote* b = notes.NewNote(kBendSecond / 2, 2 * kBendSecond, 43, -500, 0, 2, 1);  // MIDI 67, same channel
  if (withBends) {
    a->bend = Bend(0, 2205, {0, 20, 40, 60});
    b->bend = Bend(0, 2205, {0, -20, -40, -60});
  }
  return notes;
}

TEST(MidiBends, FilesSetTheRangeAndBendEachNoteOnItsOwnChannel) {
  const TNotes plain = TwoOverlapping(false);
  hmid withoutBends;
  ExportNotesToMid(plain, withoutBends);
  // Without bends: two notes, both on the first channel, nothing else.
  EXPECT_EQ(ToHex(withoutBends.tracks[1].events), "00 C0 00 00 90 3C 63 81 70 80 3C 00");
  EXPECT_EQ(ToHex(withoutBends.tracks[2].events), "78 90 43 63 82 68 80 43 00");

  const TNotes bent = TwoOverlapping(true);
  hmid out;
  ExportNotesToMid(bent, out);
  // Track 1 on channel 1: RPN 0 = 2 semitones, then null; the note (a channel starts at the centre, so no
  // bend before it), then +20, +40 and +60 cents every 12 ticks: 9011 (33 46), 9830 (66 4C), 10650 (1A 53).
  EXPECT_EQ(ToHex(out.tracks[1].events),
            "00 B0 65 00 00 B0 64 00 00 B0 06 02 00 B0 26 00 00 B0 65 7F 00 B0 64 7F "
            "00 C0 00 00 90 3C 63 18 E0 33 46 18 E0 66 4C 18 E0 1A 53 81 28 80 3C 00");
  // Track 2 moves to channel 2 while the first note sounds: its own range, and -20, -40, -60 cents: 7373
  // (4D 39), 6554 (1A 33), 5734 (66 2C).
  EXPECT_EQ(ToHex(out.tracks[2].events),
            "00 B1 65 00 00 B1 64 00 00 B1 06 02 00 B1 26 00 00 B1 65 7F 00 B1 64 7F "
            "78 C1 00 00 91 43 63 18 E1 4D 39 18 E1 1A 33 18 E1 66 2C 82 20 81 43 00");

  // Taking the bends away gives the plain file back, byte for byte.
  TNotes undone = TwoOverlapping(true);
  for (TNote* n : undone.notes) n->bend.reset();
  std::vector<char> plainBytes, undoneBytes;
  TMemStream plainStream(plainBytes), undoneStream(undoneBytes);
  ExportMidi(plain, plainStream);
  ExportMidi(undone, undoneStream);
  EXPECT_EQ(plainBytes, undoneBytes);
}

// Bends travel with copies of notes and documents.
TEST(NoteBend, CopiesAndAssignmentsCarryTheBend) {
  TNotes notes = TwoOverlapping(true);
  const TNotes copy(notes);
  ASSERT_EQ(copy.notes.size(), 2u);
  for (size_t i = 0; i < 2; ++i) EXPECT_EQ(copy.notes[i]->bend, notes.notes[i]->bend);
  TNote* c = notes.CopyNote(*notes.notes[0]);
  EXPECT_EQ(c->bend, notes.notes[0]->bend);
  notes.notes[1]->Assign(*c);
  EXPECT_EQ(notes.notes[1]->bend, c->bend);
}

}  // namespace
