// The note search on small hand-made maps: thresholds, traces, voices, the polyphony limit and the marks.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <stdexcept>
#include <utility>
#include <vector>

#include "core/TNotes.h"
#include "core/halgdat.h"
#include "core/hnmap.h"
#include "recognition/AnalysisFrame.h"
#include "recognition/NoteSearch.h"

namespace {

constexpr double kStep = 220.5;
constexpr int16_t kFloor = -6000;

// A map of `rows` rows at a 10 ms step with every level at the floor of a normalised map.
hfnmap FlatMap(int rows) {
  hfnmap map;
  map.method = pmFFT;
  map.step = kStep;
  map.Resize(rows);
  for (int r = 0; r < rows; ++r)
    for (int k = 0; k < 84; ++k) map.SetLevel(r, k, kFloor);
  return map;
}

// Band `band` at `level` in rows first .. last.
void Paint(hfnmap& map, int band, int first, int last, int level) {
  for (int r = first; r <= last; ++r) map.SetLevel(r, band, static_cast<int16_t>(level));
}

halgdat SearchSettings(int noteMethod, std::initializer_list<std::pair<TAlgParam, int>> values = {}) {
  halgdat s;
  s.items[apNoteMethod].SetValue(noteMethod);
  for (const auto& [id, v] : values) s.items[id].SetValue(v);
  return s;
}

struct Found {
  int start, end, key, volume, track, channel;
  bool operator==(const Found&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Found& f) {
  return o << "{" << f.start << ", " << f.end << ", key " << f.key << ", vol " << f.volume << ", track "
           << f.track << ", ch " << f.channel << "}";
}

// The notes of the map by key, then start.
std::vector<Found> NotesOf(const hfnmap& map) {
  std::vector<Found> out;
  if (!map.notes) return out;
  for (const TNote* n : map.notes->notes) {
    EXPECT_EQ(n->flags & (nfProvisional | nfExcluded), 0u) << "a note left unconfirmed";
    out.push_back({n->StartTime(), n->EndTime(), n->key, n->volume, n->track, n->channel});
  }
  std::sort(out.begin(), out.end(), [](const Found& a, const Found& b) {
    return a.key != b.key ? a.key < b.key : a.start < b.start;
  });
  return out;
}

int T(int row) { return static_cast<int>(row * kStep); }

TEST(SearchNotes, AnEmptyMapGivesEmptyNotesWithTheRecognitionHeader) {
  for (int method : {nmLocal, nmPeak}) {
    hfnmap map;
    halgdat s = SearchSettings(method, {{apMidiTempo, 90}, {apMidiKey, -3}});
    SearchNotes(map, s);
    ASSERT_TRUE(map.notes);
    EXPECT_EQ(map.notes->notes.size(), 0u);
    EXPECT_EQ(map.notes->copyright, "Created with RO-ZARU Pro 4.0");
    EXPECT_EQ(map.notes->tempo, 90.0);
    EXPECT_EQ(map.notes->keySignature, -3);
  }
}

TEST(SearchNotes, EveryRunStartsFromNewNotes) {
  hfnmap map = FlatMap(40);
  Paint(map, 30, 0, 39, 0);
  SearchNotes(map, SearchSettings(nmLocal));
  const TPtr<TNotes> first = map.notes;
  SearchNotes(map, SearchSettings(nmLocal));
  EXPECT_FALSE(map.notes == first);
  EXPECT_EQ(first->notes.size(), 1u);  // whoever still holds the old notes keeps them
  EXPECT_EQ(map.notes->notes.size(), 1u);
}

TEST(SearchNotes, AnUnknownNoteMethodIsRefused) {
  hfnmap map = FlatMap(10);
  halgdat s;
  s.items[apNoteMethod].value = 3;  // the record admits only 1 and 2
  try {
    SearchNotes(map, s);
    FAIL();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Установлен неизвестный метод поиска нот");
  }
  EXPECT_THROW(LimitPolyphony(map, s), std::invalid_argument);
}

TEST(SearchNotes, LevelsAreNormalisedFirst) {
  // The same picture 3000 units louder finds the same notes with the same volumes.
  for (int lift : {0, 3000}) {
    hfnmap map = FlatMap(60);
    for (int r = 0; r < map.RowCount(); ++r)
      for (int k = 0; k < 84; ++k) map.SetLevel(r, k, static_cast<int16_t>(map.Level(r, k) + lift));
    Paint(map, 20, 5, 40, lift);
    Paint(map, 50, 10, 45, lift - 900);
    for (int method : {nmLocal, nmPeak}) {
      hfnmap copy = map;
      SearchNotes(copy, SearchSettings(method));
      const std::vector<Found> notes = NotesOf(copy);
      ASSERT_EQ(notes.size(), 2u) << lift;
      EXPECT_EQ(notes[0].volume, 0);
      EXPECT_EQ(notes[1].volume, -900);
    }
  }
}

TEST(SearchNotesLocal, ABandLoudestOverTheWholeMapEndsAtTheMapsEnd) {
  hfnmap map = FlatMap(50);
  Paint(map, 30, 0, 49, 0);
  SearchNotes(map, SearchSettings(nmLocal, {{apMusicPatch, 41}}));
  const std::vector<Found> notes = NotesOf(map);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0], (Found{0, T(50), 30, 0, 1, 1}));
  EXPECT_EQ(map.notes->notes[0]->program, 41);
}

// The Local search keeps a note above velocity 10 and longer than the minimum length.
TEST(SearchNotesLocal, VelocityAndLengthThresholds) {
  const struct {
    const char* name;
    int level, lastRow, minDuration;
    bool kept;
  } cases[] = {
      {"velocity 11", -2541, 30, 40, true},
      {"velocity 10", -2542, 30, 40, false},
      {"length 1102 over 882", 0, 14, 40, true},  // rows 10..14 end at row 15: 3307 - 2205
      {"length 882, not above 882", 0, 13, 40, false},
      {"length 882 over 859", 0, 13, 39, true},  // 39 ms give 859 samples
  };
  for (const auto& c : cases) {
    hfnmap map = FlatMap(60);
    Paint(map, 30, 10, c.lastRow, c.level);
    Paint(map, 70, 55, 55, 0);  // the loudest cell of the map, too short for a note
    SearchNotes(map, SearchSettings(nmLocal, {{apMinDuration, c.minDuration}}));
    const std::vector<Found> notes = NotesOf(map);
    EXPECT_EQ(notes.size(), c.kept ? 1u : 0u) << c.name;
    if (c.kept && !notes.empty()) {
      EXPECT_EQ(notes[0], (Found{T(10), T(c.lastRow + 1), 30, c.level, 1, 1})) << c.name;
    }
  }
}

TEST(SearchNotesLocal, NotesEndingTogetherTakeTracksByLoudness) {
  hfnmap map = FlatMap(40);
  Paint(map, 10, 2, 30, -1000);
  Paint(map, 20, 5, 30, 0);
  Paint(map, 30, 8, 30, -500);
  SearchNotes(map, SearchSettings(nmLocal));
  EXPECT_EQ(NotesOf(map), (std::vector<Found>{{T(2), T(31), 10, -1000, 3, 3},
                                              {T(5), T(31), 20, 0, 1, 1},
                                              {T(8), T(31), 30, -500, 2, 2}}));
  // Two voices: the quietest band is never a candidate, so no note of it reaches the notes.
  hfnmap two = FlatMap(40);
  Paint(two, 10, 5, 30, -1000);
  Paint(two, 20, 5, 30, 0);
  Paint(two, 30, 5, 30, -500);
  SearchNotes(two, SearchSettings(nmLocal, {{apLocalVoice, 2}}));
  const std::vector<Found> notes = NotesOf(two);
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[0].key, 20);
  EXPECT_EQ(notes[1].key, 30);
}

// Notes that start together stand in the document in the order the search made them (the Local search
// makes them as they end), and so do the events of one time, whatever addresses the heap hands out: here
// the heap is first left to hand out note-sized blocks from the highest address down, then from the lowest
// up. The document orders equal starts and events of one time by address, so otherwise the order (and the
// MIDI file) would follow the heap's history, which differs between an analysis and its saved GS.
TEST(SearchNotes, NotesAndEventsOfOneTimeKeepTheSearchsOrderWhateverTheHeap) {
  // Local: made as they end; Peak: made as its row's peaks, the quietest first.
  for (const auto& [method, made] : {std::pair{int(nmLocal), std::vector<int>{20, 30, 10}},
                                     std::pair{int(nmPeak), std::vector<int>{30, 20, 10}}}) {
    std::vector<std::pair<int, int>> firstEvents;
    for (bool highestFirst : {true, false}) {
      hfnmap map = FlatMap(60);
      Paint(map, 10, 5, 40, 0);
      Paint(map, 20, 5, 20, -300);
      Paint(map, 30, 5, 30, -600);
      Paint(map, 40, 8, 30, -400);  // ends with band 30
      Paint(map, 50, 12, 40, -200);  // ends with band 10
      {
        std::vector<TNote*> blocks;
        for (int i = 0; i < 16; ++i) blocks.push_back(new TNote);
        std::sort(blocks.begin(), blocks.end());
        if (!highestFirst) std::reverse(blocks.begin(), blocks.end());
        for (TNote* block : blocks) delete block;  // the last freed is handed out first
      }
      SearchNotes(map, SearchSettings(method));
      std::vector<int> keys;
      for (const TNote* n : map.notes->notes) {
        if (n->StartTime() == T(5)) keys.push_back(n->key);
      }
      EXPECT_EQ(keys, made) << method << " " << highestFirst;
      std::vector<std::pair<int, int>> events;
      for (const TNoteEvent* e : map.notes->events) events.push_back({e->time, e->note->key});
      if (firstEvents.empty()) firstEvents = events;
      EXPECT_EQ(events, firstEvents) << method;
    }
  }
}

// Ties of the Local search: among equally loud candidates the lower band comes first, both when the row's
// candidates are cut to apLocalVoice and when equally loud ended records are numbered.
TEST(SearchNotesLocal, EquallyLoudBandsGoInBandOrder) {
  hfnmap map = FlatMap(40);
  Paint(map, 50, 5, 30, 0);
  Paint(map, 20, 5, 30, 0);
  Paint(map, 35, 5, 30, 0);
  SearchNotes(map, SearchSettings(nmLocal, {{apLocalVoice, 2}}));
  EXPECT_EQ(NotesOf(map), (std::vector<Found>{{T(5), T(31), 20, 0, 1, 1}, {T(5), T(31), 35, 0, 2, 2}}));
  // Three voices: all three, numbered from the lowest band up.
  hfnmap three = FlatMap(40);
  Paint(three, 50, 5, 30, 0);
  Paint(three, 20, 5, 30, 0);
  Paint(three, 35, 5, 30, 0);
  SearchNotes(three, SearchSettings(nmLocal, {{apLocalVoice, 3}}));
  EXPECT_EQ(NotesOf(three), (std::vector<Found>{{T(5), T(31), 20, 0, 1, 1},
                                                {T(5), T(31), 35, 0, 2, 2},
                                                {T(5), T(31), 50, 0, 3, 3}}));
}

TEST(SearchNotesLocal, ACandidateKeepsItsStartAndLoudestLevel) {
  // Band 40 swells and fades: one note with its loudest level, cut where it drops 1600 below the row's top.
  hfnmap map = FlatMap(40);
  Paint(map, 40, 5, 9, -1000);
  Paint(map, 40, 10, 14, -200);
  Paint(map, 40, 15, 19, -1200);
  Paint(map, 41, 5, 25, 0);  // the row's top throughout
  Paint(map, 40, 20, 25, -1700);  // below 0 - 1600: no longer a candidate
  SearchNotes(map, SearchSettings(nmLocal));
  const std::vector<Found> notes = NotesOf(map);
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[0], (Found{T(5), T(20), 40, -200, 1, 1}));
  EXPECT_EQ(notes[1], (Found{T(5), T(26), 41, 0, 1, 1}));
}

TEST(SearchNotesPeak, TwoSimultaneousNotesGetVoicesByVolume) {
  const struct {
    int low, high;                    // levels of bands 20 and 40
    int lowTrack, highTrack;
  } cases[] = {
      {0, -800, 1, 2},
      {-800, 0, 2, 1},
      {-300, -300, 1, 2},  // equal volumes: the later made (band 40: peaks of a row go in band order) is voice 2
  };
  for (const auto& c : cases) {
    hfnmap map = FlatMap(40);
    Paint(map, 20, 5, 29, c.low);
    Paint(map, 40, 5, 29, c.high);
    Paint(map, 80, 39, 39, 0);
    SearchNotes(map, SearchSettings(nmPeak));
    const std::vector<Found> notes = NotesOf(map);
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0], (Found{T(5), T(29), 20, c.low, c.lowTrack, 1}));
    EXPECT_EQ(notes[1], (Found{T(5), T(29), 40, c.high, c.highTrack, 1}));
  }
}

// The row test wants (E - S + 1) rows of at least the minimum length; the voices want the stored length.
TEST(SearchNotesPeak, LengthThresholdsAndTheirMarks) {
  const struct {
    int rows;
    bool added;  // passed the row test and was drawn
    bool kept;   // survived the voices and the polyphony limit
  } cases[] = {{1, false, false}, {3, false, false}, {4, true, false}, {5, true, true}, {9, true, true}};
  for (const auto& c : cases) {
    hfnmap map = FlatMap(30);
    Paint(map, 33, 10, 9 + c.rows, 0);
    SearchNotes(map, SearchSettings(nmPeak));  // 40 ms: 882 samples, four rows
    const std::vector<Found> notes = NotesOf(map);
    ASSERT_EQ(notes.size(), c.kept ? 1u : 0u) << c.rows;
    const int16_t firstMark = map.Mark(10, 33);
    if (c.kept) {
      EXPECT_EQ(notes[0], (Found{T(10), T(9 + c.rows), 33, 0, 1, 1}));
      EXPECT_EQ(firstMark, 256 + 120 + 0x200);
      EXPECT_EQ(map.Mark(11, 33), 256 + 120);
    } else {
      // A note the voices passed over is deleted, but its cells stay claimed as provisional.
      EXPECT_EQ(firstMark, c.added ? 1024 + 0x200 : 0) << c.rows;
    }
    for (int r = 0; r < map.RowCount(); ++r) {
      for (int k = 0; k < 84; ++k) {
        if (k != 33) {
          EXPECT_EQ(map.Mark(r, k), 0);
        }
      }
    }
  }
}

TEST(SearchNotesPeak, VelocityThreshold) {
  for (const auto& [level, kept] : {std::pair{-2565, true}, std::pair{-2566, false}}) {
    hfnmap map = FlatMap(40);
    Paint(map, 33, 10, 20, level);
    Paint(map, 80, 39, 39, 0);  // the loudest cell, a single row
    SearchNotes(map, SearchSettings(nmPeak));
    EXPECT_EQ(NotesOf(map).size(), kept ? 1u : 0u) << level;
  }
}

// A peak must lie above -4000 (and 1600 below its row's top); the trace may then rise to a louder level.
TEST(SearchNotesPeak, APeakAboveTheFloorStartsTheNote) {
  for (const auto& [onset, startRow] : {std::pair{-3999, 10}, std::pair{-4000, 11}}) {
    hfnmap map = FlatMap(40);
    Paint(map, 33, 10, 10, onset);
    Paint(map, 33, 11, 20, -2600);  // within 1500 of the onset: no new attack
    Paint(map, 33, 11, 11, -2565);  // the note's highest: velocity 10
    Paint(map, 80, 39, 39, 0);
    SearchNotes(map, SearchSettings(nmPeak));
    const std::vector<Found> notes = NotesOf(map);
    ASSERT_EQ(notes.size(), 1u) << onset;
    EXPECT_EQ(notes[0], (Found{T(startRow), T(20), 33, -2565, 1, 1})) << onset;
  }
}

TEST(SearchNotesPeak, ANewAttackEndsANoteAtItsLowestPoint) {
  hfnmap map = FlatMap(40);
  Paint(map, 33, 5, 14, 0);
  Paint(map, 33, 15, 15, -1200);  // the lowest point
  Paint(map, 33, 16, 16, -1000);
  Paint(map, 33, 17, 30, 500);  // at least 1500 over the lowest: a new attack
  SearchNotes(map, SearchSettings(nmPeak));
  // Normalised by 500: the first note's level is -500. The second starts at its own attack, since its
  // backward trace stops at once (row 16 lies 1500 below it).
  EXPECT_EQ(NotesOf(map), (std::vector<Found>{{T(5), T(15), 33, -500, 1, 1}, {T(17), T(30), 33, 0, 1, 1}}));
}

TEST(SearchNotesPeak, TheBackwardTraceFindsAQuieterStart) {
  hfnmap rising = FlatMap(40);
  Paint(rising, 50, 0, 7, 0);      // the loudest band while band 30 rises: band 30 is no peak there
  Paint(rising, 30, 3, 7, -1700);  // 1700 below the top, within 500 of the note's highest
  Paint(rising, 30, 8, 20, -1300);
  hfnmap map = rising;
  SearchNotes(map, SearchSettings(nmPeak));
  EXPECT_EQ(NotesOf(map), (std::vector<Found>{{T(3), T(20), 30, -1300, 2, 1}, {T(0), T(7), 50, 0, 1, 1}}));

  // Ten more loud bands in rows 3..7 lift the row energy to about 1200: -1700 lies 2000 below it.
  map = rising;
  for (int k = 60; k < 70; ++k) Paint(map, k, 3, 7, 0);
  SearchNotes(map, SearchSettings(nmPeak, {{apPeakVoice, 18}}));
  int found = 0;
  for (const Found& n : NotesOf(map)) {
    if (n.key == 30) {
      ++found;
      EXPECT_EQ(n.start, T(8));
      EXPECT_EQ(n.end, T(20));
    }
  }
  EXPECT_EQ(found, 1);
}

TEST(SearchNotesPeak, BothBandsOfAPlateauArePeaks) {
  hfnmap map = FlatMap(30);
  Paint(map, 40, 5, 20, 0);
  Paint(map, 41, 5, 20, 0);
  SearchNotes(map, SearchSettings(nmPeak));
  EXPECT_EQ(NotesOf(map), (std::vector<Found>{{T(5), T(20), 40, 0, 1, 1}, {T(5), T(20), 41, 0, 2, 1}}));
}

TEST(SearchNotesPeak, ForwardTraceStopsAtADropANewAttackOrBelowTheRowEnergy) {
  const struct {
    const char* name;
    int dip;     // level of band 33 in rows 20..21 after 0 in rows 10..19
    int tail;    // its level in rows 22..29
    int others;  // level of bands 60..79 in rows 20..29
    int end;     // last row of the note
  } cases[] = {
      {"a drop of 2500 ends it", -2500, -2500, kFloor, 19},
      {"a drop of 2499 does not", -2499, -2499, kFloor, 29},
      // Twenty bands at -500 lift the row energy to about 1000: -2499 lies 3000 below it.
      {"3000 below the row energy ends it", -2499, -2499, -500, 19},
      {"1500 over the lowest is an attack: the note ends at its lowest row", -1600, -100, kFloor, 20},
      {"1499 over the lowest is not", -1600, -101, kFloor, 29},
  };
  for (const auto& c : cases) {
    hfnmap map = FlatMap(40);
    Paint(map, 33, 10, 19, 0);
    Paint(map, 33, 20, 21, c.dip);
    Paint(map, 33, 22, 29, c.tail);
    for (int k = 60; k < 80; ++k) Paint(map, k, 20, 29, c.others);
    SearchNotes(map, SearchSettings(nmPeak));
    bool found = false;
    for (const Found& n : NotesOf(map)) {
      if (n.key == 33 && n.start == T(10)) {
        found = true;
        EXPECT_EQ(n.end, T(c.end)) << c.name;
      }
    }
    EXPECT_TRUE(found) << c.name;
  }
}

// The marks of a note start at trunc(start / step) and stop short of its last rows when the start time was
// truncated (odd rows at 220.5): here rows 4..18 are marked for rows 5..20. A later peak in rows 19..20 must
// not start a second note of the key inside the first.
TEST(SearchNotesPeak, NoCellBelongsToTwoNotesOfOneKey) {
  hfnmap map = FlatMap(40);
  Paint(map, 33, 5, 20, 0);
  Paint(map, 33, 21, 30, -2560);  // 2560 down: the first note ends at row 20; velocity 10 of its own
  SearchNotes(map, SearchSettings(nmPeak));
  EXPECT_EQ(map.Mark(18, 33), 376);
  EXPECT_EQ(map.Mark(19, 33), 0);
  EXPECT_EQ(NotesOf(map), (std::vector<Found>{{T(5), T(20), 33, 0, 1, 1}, {T(21), T(30), 33, -2560, 1, 1}}));
}

TEST(SearchNotesPeak, PolyphonyLimitKeepsTheLoudestAndMarksTheRestProvisional) {
  hfnmap map = FlatMap(40);
  for (int b = 0; b < 12; ++b) Paint(map, 10 + 6 * b, 10, 29, -100 * b);
  for (bool single : {false, true}) {
    hfnmap copy = map;
    SearchNotes(copy, SearchSettings(nmPeak, {{apPeakVoice, 3}, {apSingleTrack, single ? 1 : 0}}));
    const std::vector<Found> notes = NotesOf(copy);
    ASSERT_EQ(notes.size(), 3u);
    for (int b = 0; b < 3; ++b) {
      EXPECT_EQ(notes[b].key, 10 + 6 * b);
      EXPECT_EQ(notes[b].track, single ? 1 : b + 1);
      EXPECT_EQ(notes[b].channel, single ? 1 : (b + 2) / 2);
    }
    for (int b = 0; b < 12; ++b) {
      const int16_t expected = b < 3 ? 256 + VelocityOfLevel(-100 * b) : 1024;
      EXPECT_EQ(copy.Mark(10, 10 + 6 * b), expected | 0x200) << b;
      EXPECT_EQ(copy.Mark(20, 10 + 6 * b), expected) << b;
    }
  }
}

// More notes sounding at once than there are bands: every one gets its own voice, and voices past the
// one-byte track stay at 255 instead of wrapping to a track the limit would keep.
TEST(AssignVoices, MoreSimultaneousNotesThanBandsAndTracks) {
  hfnmap map = FlatMap(10);
  halgdat s = SearchSettings(nmPeak, {{apPeakVoice, 18}});
  map.notes = nullptr;
  for (int i = 0; i < 300; ++i) map.AddNote(i, 100000, static_cast<uint8_t>(i % 84), -i, 0, 255, 255);
  AssignVoices(map, s);
  std::vector<int> tracks;
  for (const TNote* n : map.notes->notes) {
    EXPECT_NE(n->flags & nfProvisional, 0u);
    tracks.push_back(n->track);
    EXPECT_EQ(n->channel, (n->track + 1) / 2);
    // The note of volume -i is the (i + 1)-th loudest.
    EXPECT_EQ(n->track, std::min(-n->volume + 1, 255));
  }
  EXPECT_EQ(std::count(tracks.begin(), tracks.end(), 255), 300 - 254);
  LimitPolyphony(map, s);
  EXPECT_EQ(map.notes->notes.size(), 18u);
  for (const TNote* n : map.notes->notes) EXPECT_LE(n->track, 18);
}

TEST(AssignVoices, WithoutNotesMakesTheRecognitionsEmptyNotes) {
  hfnmap map = FlatMap(3);
  AssignVoices(map, SearchSettings(nmPeak));
  ASSERT_TRUE(map.notes);
  EXPECT_EQ(map.notes->copyright, "Created with RO-ZARU Pro 4.0");
  hfnmap other = FlatMap(3);
  LimitPolyphony(other, SearchSettings(nmLocal));
  ASSERT_TRUE(other.notes);
  EXPECT_EQ(other.notes->notes.size(), 0u);
}

TEST(ForceSingleTrack, WithoutNotesDoesNothing) {
  hfnmap map = FlatMap(3);
  ForceSingleTrack(map);
  EXPECT_FALSE(map.notes);
}

TEST(SampleTime, TruncatesAndHoldsTheIntRange) {
  const struct {
    double t;
    int32_t expected;
  } cases[] = {{2.7, 2},         {-2.7, -2},        {2147483646.9, 2147483646}, {1e300, INT32_MAX},
               {-1e300, INT32_MIN}, {std::numeric_limits<double>::infinity(), INT32_MAX},
               {std::nan(""), INT32_MIN}};
  for (const auto& c : cases) EXPECT_EQ(SampleTime(c.t), c.expected) << c.t;
}

TEST(SearchNotes, AHugeStoredStepGivesTimesAtTheEndOfTheRange) {
  hfnmap map = FlatMap(5);
  map.step = 1e300;
  Paint(map, 30, 0, 4, 0);
  SearchNotes(map, SearchSettings(nmLocal));
  const std::vector<Found> notes = NotesOf(map);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].start, 0);
  EXPECT_EQ(notes[0].end, INT32_MAX);
}

}  // namespace
