// Voice numbers by loudness among the notes that sound together.
#include <gtest/gtest.h>

#include <algorithm>

#include "recognition/VoiceAssignment.h"

namespace {

struct VoiceCase {
  const char* name;
  std::vector<TVoiceNote> notes;  // in start order
  int minLength;
  std::vector<int> voices;
};

TEST(AssignVoiceNumbers, FollowsLoudnessAmongSoundingNotes) {
  const VoiceCase cases[] = {
      {"louder first", {{0, 1000, -100}, {0, 1000, -500}}, 100, {1, 2}},
      {"louder second pushes the first up", {{0, 1000, -500}, {0, 1000, -100}}, 100, {2, 1}},
      {"equal volumes: the later takes voice 2", {{0, 1000, -300}, {0, 1000, -300}}, 100, {1, 2}},
      {"one after the other", {{0, 500, -500}, {500, 1000, -100}, {1000, 1500, -900}}, 100, {1, 1, 1}},
      {"too short: no voice", {{0, 1000, -100}, {10, 50, 0}, {20, 1000, -200}}, 100, {1, 0, 2}},
      {"exactly the minimum length counts", {{0, 100, -100}}, 100, {1}},
      // The quietest sounds as voice 3; when the loudest ends it moves down to voice 2 while a louder new
      // note takes voice 1 and pushes it back up to 3, its highest.
      {"voices move down when notes end",
       {{0, 1000, -100}, {0, 3000, -200}, {0, 3000, -900}, {1500, 3000, -50}},
       100,
       {1, 2, 3, 1}},
      {"a quieter note in the middle", {{0, 3000, -100}, {0, 3000, -900}, {100, 3000, -500}}, 50, {1, 3, 2}},
  };
  for (const VoiceCase& c : cases) {
    EXPECT_EQ(AssignVoiceNumbers(c.notes, c.minLength), c.voices) << c.name;
  }
}

// More notes at once than there are semitone bands: every note still gets its voice by loudness.
TEST(AssignVoiceNumbers, HandlesMoreSimultaneousNotesThanBands) {
  std::vector<TVoiceNote> notes;
  for (int i = 0; i < 300; ++i) notes.push_back({i, 100000, -((i * 37) % 300) * 10});
  const std::vector<int> voices = AssignVoiceNumbers(notes, 10);
  std::vector<int> sorted = voices;
  std::sort(sorted.begin(), sorted.end());
  for (int i = 0; i < 300; ++i) EXPECT_EQ(sorted[i], i + 1);
  // The loudest (volume 0, note 0) stayed at voice 1; the quietest reached the last voice.
  EXPECT_EQ(voices[0], 1);
  const auto quietest = std::min_element(notes.begin(), notes.end(),
                                         [](const TVoiceNote& a, const TVoiceNote& b) { return a.volume < b.volume; });
  EXPECT_EQ(voices[quietest - notes.begin()], 300);
}

TEST(AssignVoiceNumbers, ReusesSlotsOverALongRun) {
  // Thousands of notes in a sliding window of five: voices stay within five.
  std::vector<TVoiceNote> notes;
  for (int i = 0; i < 5000; ++i) notes.push_back({i * 100, i * 100 + 450, -(i % 7) * 100});
  const std::vector<int> voices = AssignVoiceNumbers(notes, 10);
  EXPECT_EQ(*std::max_element(voices.begin(), voices.end()), 5);
  EXPECT_EQ(*std::min_element(voices.begin(), voices.end()), 1);
}

}  // namespace

// Times at the end of the sample range (a stored step can put them there): the length test does not wrap.
TEST(AssignVoiceNumbers, NotesAtTheEndOfTheTimeRange) {
  const int last = 2147483647;
  const std::vector<TVoiceNote> notes = {{last - 1000, last, -100}, {last - 1, last, -50}, {last - 500, last, -10}};
  EXPECT_EQ(AssignVoiceNumbers(notes, 882), (std::vector<int>{1, 0, 0}));
  EXPECT_EQ(AssignVoiceNumbers(notes, 220), (std::vector<int>{2, 0, 1}));
}
