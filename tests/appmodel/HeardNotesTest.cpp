// The line of notes the real-time dialog shows while the music is played.
#include <gtest/gtest.h>

#include "appmodel/HeardNotes.h"

namespace {

std::string Bold(const std::string& name) { return "*" + name + "*"; }

TEST(HeardNotes, KeysAreNamedWithTheOctaveTheWindowsCount) {
  // Natural notes, whose names read the same in either language; under C1 (key 24) the octaves go negative.
  const std::pair<int, const char*> cases[] = {{60, "C-3"}, {69, "A-3"}, {64, "E-3"}, {24, "C-0"}, {38, "D-1"},
                                               {21, "A--1"}, {12, "C--1"}, {7, "G--2"},  {108, "C-7"}, {127, "G-8"}};
  for (const auto& [key, name] : cases) EXPECT_EQ(KeyNameWithOctave(key), name) << key;
}

TEST(HeardNotes, TheNewestEightInTheOrderTheyBeganTheSoundingOnesMarked) {
  THeardNotes heard;
  EXPECT_EQ(heard.Text(Bold), "");
  heard.On(60);
  heard.On(64);
  EXPECT_EQ(heard.Text(Bold), "*C-3* *E-3*");
  heard.Off(60);
  EXPECT_EQ(heard.Text(Bold), "C-3 *E-3*");
  // A key struck again while its last note still sounds: the end goes to the newest of them.
  heard.On(64);
  heard.Off(64);
  EXPECT_EQ(heard.Text(Bold), "C-3 *E-3* E-3");
  heard.Off(64);
  heard.Off(67);  // the end of a note not shown changes nothing
  EXPECT_EQ(heard.Text(Bold), "C-3 E-3 E-3");
  for (int key : {65, 67, 69, 71, 72, 74}) heard.On(key);
  ASSERT_EQ(heard.Entries().size(), THeardNotes::kShown);
  EXPECT_EQ(heard.Entries().front().key, 64);
  EXPECT_EQ(heard.Entries().back().key, 74);
  EXPECT_EQ(heard.Text(Bold, 2), "*C-4* *D-4*");  // the newest two, as a short line holds them
  EXPECT_EQ(heard.Text(Bold, 20), heard.Text(Bold));
  heard.Clear();
  EXPECT_EQ(heard.Text(Bold), "");
}

}  // namespace
