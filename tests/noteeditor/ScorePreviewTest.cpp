// What the editor shows of the score its notes make: each note where the score writes it (on the grid,
// held to the next onset where a played note ended early), on the staff and voice it takes, and the grid
// lines and bar lines of the score.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "core/TNotes.h"
#include "noteeditor/view/ScorePreview.h"

namespace {

constexpr double kRate = 22050.0;

int32_t Samples(double seconds) { return static_cast<int32_t>(std::lround(seconds * kRate)); }

// At the document's 120 quarters a minute and 4/4: a quarter is half a second.
void AddNote(TNotes& notes, double start, double end, int midiKey) {
  notes.NewNote(Samples(start), Samples(end), static_cast<uint8_t>(midiKey - 24), 0, 0, 1, 1);
}

const noteview::TScorePreviewNote* Find(const noteview::TScorePreview& p, int key, int32_t start) {
  for (const auto& n : p.notes)
    if (n.key == key && std::abs(n.start - start) <= 1) return &n;
  return nullptr;
}

}  // namespace

TEST(ScorePreview, NotesShowWhereTheScoreWritesThemWithTheirStaffAndVoice) {
  TNotes notes;
  // A transcription's two hands, each note played 20 ms late and short: a melody of quarters over C5, a bass
  // of half notes under middle C, and a held note under the melody on the upper staff.
  for (int q = 0; q < 8; ++q) AddNote(notes, q * 0.5 + 0.02, q * 0.5 + 0.35, 74 + (q % 3) * 2);
  for (int h = 0; h < 4; ++h) AddNote(notes, h * 1.0 + 0.02, h * 1.0 + 0.9, 43 + h % 2 * 5);
  AddNote(notes, 0.02, 1.95, 67);
  const noteview::TScorePreview preview = noteview::MakeScorePreview(notes, std::nullopt, true);
  ASSERT_EQ(preview.notes.size(), 13u);
  for (int q = 0; q < 8; ++q) {
    SCOPED_TRACE(q);
    const noteview::TScorePreviewNote* n = Find(preview, 74 + (q % 3) * 2, Samples(q * 0.5));
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->staff, 1);
    EXPECT_EQ(n->voice, 1);
    if (q < 7) {
      EXPECT_NEAR(n->end, Samples(q * 0.5 + 0.5), 1);  // held to the next onset
    }
  }
  for (int h = 0; h < 4; ++h) {
    const noteview::TScorePreviewNote* n = Find(preview, 43 + h % 2 * 5, Samples(h * 1.0));
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->staff, 2);
  }
  const noteview::TScorePreviewNote* held = Find(preview, 67, 0);
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(held->staff, 1);
  EXPECT_EQ(held->voice, 2);
  EXPECT_NEAR(held->end, Samples(2.0), 1);
}

TEST(ScorePreview, GridAndBarLinesAreTheScores) {
  TNotes notes;
  for (int q = 0; q < 8; ++q) AddNote(notes, q * 0.5, q * 0.5 + 0.5, 72);
  const struct {
    const char* name;
    std::optional<GridDivision> grid;
    double step;  // seconds between grid lines
  } cases[] = {
      {"sixteenths chosen at 120 a minute", std::nullopt, 0.125},
      {"the editor's eighth triplets", GridDivision{8, true}, 1.0 / 6},
      {"the editor's quarters", GridDivision{4, false}, 0.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const noteview::TScorePreview preview = noteview::MakeScorePreview(notes, c.grid, false);
    ASSERT_EQ(preview.barLines.size(), 3u);
    for (size_t b = 0; b < preview.barLines.size(); ++b) EXPECT_NEAR(preview.barLines[b], Samples(b * 2.0), 1);
    ASSERT_EQ(preview.gridLines.size(), static_cast<size_t>(std::lround(4.0 / c.step)));
    for (size_t i = 0; i < preview.gridLines.size(); ++i) EXPECT_NEAR(preview.gridLines[i], Samples(i * c.step), 1);
  }
}

// A transcription whose found 4/4 beats the notes fill in thirds is written in 12/8 on the same beats: the
// preview's bar lines stay at the found downbeats and each note at the third of its beat it was played on.
TEST(ScorePreview, BarsWrittenInAnotherDivisionStayOnTheFoundBeats) {
  TNotes notes;
  std::vector<double> beats;
  for (int i = 0; i < 16; ++i) beats.push_back(0.6 * i);
  notes.tempoMap = TempoMap::FromBeats(beats, {4, 4}, 0);
  for (int i = 0; i < 15; ++i)
    for (int k = 0; k < 3; ++k) AddNote(notes, 0.6 * i + 0.2 * k + 0.01, 0.6 * i + 0.2 * k + 0.15, 60 + (i + k) % 5);
  const noteview::TScorePreview preview = noteview::MakeScorePreview(notes, std::nullopt, true);
  ASSERT_EQ(preview.barLines.size(), 5u);
  for (size_t b = 0; b < preview.barLines.size(); ++b) EXPECT_NEAR(preview.barLines[b], Samples(2.4 * b), 1) << b;
  ASSERT_EQ(preview.notes.size(), 45u);
  for (int i = 0; i < 15; ++i)
    for (int k = 0; k < 3; ++k) EXPECT_NE(Find(preview, 60 + (i + k) % 5, Samples(0.6 * i + 0.2 * k)), nullptr) << i << " " << k;
}
