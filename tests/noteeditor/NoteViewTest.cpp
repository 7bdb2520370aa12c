// The note editor's view without a window: the time extent, the coordinate rules at every zoom, the note
// under a point, the visible notes against a brute-force filter on 100,000 notes, the scroll bars and zoom,
// the spectrum bitmap through the palette, and the status texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>

#include "core/TNotes.h"
#include "core/hguess.h"
#include "noteeditor/journal/TNoteProcessor.h"
#include "noteeditor/view/NoteView.h"

namespace {

using noteview::TNoteView;

const char* const kNames[128] = {
#define N(i) "p" #i
    N(0),   N(1),   N(2),   N(3),   N(4),   N(5),   N(6),   N(7),   N(8),   N(9),   N(10),  N(11),  N(12),
    N(13),  N(14),  N(15),  N(16),  N(17),  N(18),  N(19),  N(20),  N(21),  N(22),  N(23),  N(24),  N(25),
    N(26),  N(27),  N(28),  N(29),  N(30),  N(31),  N(32),  N(33),  N(34),  N(35),  N(36),  N(37),  N(38),
    N(39),  N(40),  N(41),  N(42),  N(43),  N(44),  N(45),  N(46),  N(47),  N(48),  N(49),  N(50),  N(51),
    N(52),  N(53),  N(54),  N(55),  N(56),  N(57),  N(58),  N(59),  N(60),  N(61),  N(62),  N(63),  N(64),
    N(65),  N(66),  N(67),  N(68),  N(69),  N(70),  N(71),  N(72),  N(73),  N(74),  N(75),  N(76),  N(77),
    N(78),  N(79),  N(80),  N(81),  N(82),  N(83),  N(84),  N(85),  N(86),  N(87),  N(88),  N(89),  N(90),
    N(91),  N(92),  N(93),  N(94),  N(95),  N(96),  N(97),  N(98),  N(99),  N(100), N(101), N(102), N(103),
    N(104), N(105), N(106), N(107), N(108), N(109), N(110), N(111), N(112), N(113), N(114), N(115), N(116),
    N(117), N(118), N(119), N(120), N(121), N(122), N(123), N(124), N(125), N(126), N(127)
#undef N
};

struct Fixture {
  TPtr<TNotes> notes = TPtr<TNotes>::New();
  TNoteProcessor journal;
  TNoteView view{journal};
  Fixture() { journal.SetNotes(notes); }
};

// An analysis of rows whose level of band b in row r is a known function.
hfguess MakeSpectrum(int rows, double step) {
  hfguess s;
  s.step = step;
  s.Resize(rows);
  for (int r = 0; r < rows; ++r)
    for (int b = 0; b < kBands; ++b) s.rows.Edit(r).level[b] = static_cast<int16_t>(-((r * 37 + b * 101) % 9000));
  return s;
}

TEST(NoteView, WithoutAnalysisColumnsAre10MsAndTheLengthIsTheLastNotesEnd) {
  Fixture f;
  f.notes->NewNote(1000, 50000, 10, 0, 0, 1, 1);
  f.notes->NewNote(2000, 30000, 20, 0, 0, 1, 1);
  f.view.ComputeExtent(nullptr);
  EXPECT_FALSE(f.view.SpectrumMode());
  EXPECT_EQ(f.view.Step(), 220.0);
  EXPECT_EQ(f.view.Length(), 50000);
  EXPECT_EQ(f.view.Columns(), 50000 / 220 + 1);
  EXPECT_EQ(f.view.BarX().max, f.view.Columns());
}

TEST(NoteView, WithAnAnalysisTheLengthFollowsTheNotesThatEndAfterIt) {
  struct Case {
    int32_t noteEnd;
    int32_t length;
  } cases[] = {{1000, 99 * 441}, {100000, 100000}};
  for (const Case& c : cases) {
    Fixture f;
    hfguess s = MakeSpectrum(100, 441.0);
    f.notes->NewNote(0, c.noteEnd, 10, 0, 0, 1, 1);
    f.view.ComputeExtent(&s);
    EXPECT_TRUE(f.view.SpectrumMode());
    EXPECT_EQ(f.view.Step(), 441.0);
    EXPECT_EQ(f.view.Length(), c.length);
    EXPECT_EQ(f.view.Columns(), static_cast<int>(c.length / 441.0 + 1));
    EXPECT_EQ(f.view.SpectrumMaximum(), 0);
  }
}

// Conversions both ways, for every zoom and row height, at the start and scrolled.
TEST(NoteView, ConversionsRoundTripAtEveryZoom) {
  for (double step : {220.0, 441.0, 220.5, 37.0}) {
    Fixture f;
    f.notes->NewNote(0, 22050 * 600, 5, 0, 0, 1, 1);
    f.view.ComputeExtent(nullptr);
    hfguess s = MakeSpectrum(static_cast<int>(22050 * 600 / step), step);
    f.view.ComputeExtent(&s);
    f.view.Setup(701, 301);
    // Zoom out to 1 px and 2 px rows, then walk up through every zoom.
    while (f.view.ZoomXOut()) {
    }
    while (f.view.ZoomYOut()) {
    }
    for (;;) {
      for (int scroll : {0, 777, 100000}) {
        f.view.SetBarXPosition(scroll);
        f.view.SetBarYPosition(scroll / 10);
        SCOPED_TRACE(testing::Message() << "step " << step << " zoom " << f.view.ZoomX() << " row "
                                        << f.view.RowHeight() << " first " << f.view.FirstColumn() << " scrollY "
                                        << f.view.ScrollY());
        ASSERT_EQ(f.view.FirstColumn(), f.view.BarX().position);
        for (int x = 0; x <= f.view.Width(); ++x) {
          const int32_t t = f.view.XToSample(x);
          // The first sample of pixel x lies in x (or, where a pixel holds less than a sample, just before).
          const int back = f.view.SampleToX(t);
          ASSERT_TRUE(back == x || back == x - 1) << x << " -> " << t << " -> " << back;
          // Where a pixel holds a whole number of samples the conversions are exact inverses.
          if (std::fmod(step, f.view.ZoomX()) == 0) {
            ASSERT_EQ(back, x);
          }
        }
        // Every sample of the view lies in the pixel its conversion names.
        const int32_t t0 = f.view.XToSample(0), t1 = f.view.XToSample(f.view.Width());
        for (int32_t t = t0; t < t1; t += 7) {
          const int x = f.view.SampleToX(t);
          ASSERT_LE(f.view.XToSample(x), t) << t;
          ASSERT_LE(t, f.view.XToSample(x + 1)) << t;
        }
        for (int key = 0; key < noteview::kRows; ++key) ASSERT_EQ(f.view.YToKey(f.view.KeyToY(key)), key);
        for (int y = 0; y < f.view.Height(); ++y) {
          const int key = f.view.YToKey(y);
          if (key < 0) continue;  // below the rows
          ASSERT_LE(f.view.KeyToY(key), y);
          ASSERT_LT(y, f.view.KeyToY(key) + f.view.RowHeight());
        }
      }
      const bool x = f.view.ZoomXIn();
      const bool y = f.view.ZoomYIn();
      if (!x && !y) break;
    }
    EXPECT_EQ(f.view.ZoomX(), 32);
    EXPECT_EQ(f.view.RowHeight(), 32);
  }
}

// 100,000 notes over ten minutes, every key.
void FillRandom(TNotes& notes, int count, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<TNotes::TNewNote> entries;
  for (int i = 0; i < count; ++i) {
    const int32_t start = static_cast<int32_t>(random() % (22050u * 600));
    const int32_t length = 1 + static_cast<int32_t>(random() % 4000);
    entries.push_back({start, start + length, static_cast<uint8_t>(random() % 84), -500, 0, 1, 1});
  }
  notes.NewNotes(entries);
}

TEST(NoteView, VisibleNotesAndTheNoteUnderAPointMatchABruteForceSearch) {
  Fixture f;
  FillRandom(*f.notes, 100000, 7);
  f.view.ComputeExtent(nullptr);
  f.view.Setup(1600, 1000);
  std::mt19937 random(3);
  for (int round = 0; round < 40; ++round) {
    if (round % 10 == 3) f.view.ZoomXIn();
    if (round % 10 == 7) f.view.ZoomXOut(), f.view.ZoomXOut();
    f.view.SetBarXPosition(static_cast<int>(random() % f.view.Columns()));
    f.view.SetBarYPosition(static_cast<int>(random() % 400));
    const double step = f.view.Step();
    const int32_t a = static_cast<int32_t>(f.view.FirstColumn() * step);
    const int32_t b = static_cast<int32_t>((f.view.FirstColumn() + f.view.VisibleColumns()) * step);
    std::set<TNote*> expected;
    for (int i = 0; i < static_cast<int>(f.notes->notes.size()); ++i) {
      TNote* n = f.notes->notes[i];
      if (n->StartTime() <= b && n->EndTime() > a) expected.insert(n);
    }
    const std::vector<TNote*>& visible = f.view.VisibleNotes();
    ASSERT_EQ(visible.size(), expected.size()) << "round " << round;
    ASSERT_EQ(std::set<TNote*>(visible.begin(), visible.end()), expected);
    // The note under a point: the last visible note of the row's key that sounds within the pixel.
    for (int probe = 0; probe < 300; ++probe) {
      const int x = static_cast<int>(random() % 1600), y = static_cast<int>(random() % 1000);
      const int32_t t1 = f.view.XToSample(x), t2 = f.view.XToSample(x + 1);
      const int key = f.view.YToKey(y);
      TNote* brute = nullptr;
      for (TNote* n : visible)
        if (n->key == key && n->StartTime() <= t2 && n->EndTime() >= t1) brute = n;
      ASSERT_EQ(f.view.NoteAt(x, y), brute) << x << "," << y;
    }
  }
}

// The note under a point is the note painted there: boxes drawn in the order of the visible notes (the
// last on top), from the start's pixel to the end's, on the key's row.
TEST(NoteView, TheNoteUnderAPointIsTheOnePaintedThere) {
  Fixture f;
  FillRandom(*f.notes, 3000, 11);
  f.view.ComputeExtent(nullptr);
  f.view.Setup(800, 600);
  f.view.SetBarXPosition(5000);
  f.view.SetBarYPosition(100);
  const int W = 800, H = 600;
  std::vector<TNote*> painted(static_cast<size_t>(W) * H, nullptr);
  std::vector<int> cover(static_cast<size_t>(W) * H, 0);
  for (TNote* n : f.view.VisibleNotes()) {
    const int x1 = std::max(f.view.SampleToX(n->StartTime()), 0);
    const int x2 = std::min(f.view.SampleToX(n->EndTime()), W - 1);
    const int y1 = std::max(f.view.KeyToY(n->key), 0);
    const int y2 = std::min(f.view.KeyToY(n->key) + f.view.RowHeight(), H);
    for (int y = y1; y < y2; ++y)
      for (int x = std::max(x1 - 1, 0); x <= std::min(x2 + 1, W - 1); ++x) {
        if (x >= x1 && x <= x2) painted[y * W + x] = n;
        ++cover[y * W + x];
      }
  }
  int checked = 0;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      // Where one note alone is painted, away from the edge pixels its neighbours could share.
      if (!painted[y * W + x] || cover[y * W + x] != 1) continue;
      ASSERT_EQ(f.view.NoteAt(x, y), painted[y * W + x]) << x << "," << y;
      ++checked;
    }
  EXPECT_GT(checked, 1000);
  // Nothing is under a point where nothing is painted nearby.
  for (int y = 0; y < H; y += 3)
    for (int x = 0; x < W; x += 3)
      if (cover[y * W + x] == 0) {
        ASSERT_EQ(f.view.NoteAt(x, y), nullptr) << x << "," << y;
      }
}

TEST(NoteView, BarsHideWhenEverythingFitsAndZoomStopsAtItsLimits) {
  Fixture f;
  f.notes->NewNote(0, 22050, 5, 0, 0, 1, 1);  // one second: 101 columns
  f.view.ComputeExtent(nullptr);
  f.view.Setup(200, 300);  // 50 columns, 300 px of 672
  EXPECT_TRUE(f.view.BarX().visible);
  EXPECT_TRUE(f.view.BarY().visible);
  EXPECT_EQ(f.view.BarX().page, 50);
  EXPECT_EQ(f.view.BarY().max, 672);
  EXPECT_EQ(f.view.BarY().page, 300);
  f.view.SetBarYPosition(10000);
  EXPECT_EQ(f.view.ScrollY(), 672 - 300);
  f.view.Resize(500, 700);  // 125 columns, all 84 rows
  EXPECT_FALSE(f.view.BarX().visible);
  EXPECT_FALSE(f.view.BarY().visible);
  EXPECT_EQ(f.view.ScrollY(), 0);
  EXPECT_EQ(f.view.FirstColumn(), 0);
  EXPECT_TRUE(f.view.IsScrolledToEnd());

  while (f.view.ZoomXIn()) {
  }
  EXPECT_EQ(f.view.ZoomX(), 32);
  EXPECT_TRUE(f.view.CanZoomIn()) << "rows can still grow";
  while (f.view.ZoomYIn()) {
  }
  EXPECT_EQ(f.view.RowHeight(), 32);
  EXPECT_FALSE(f.view.CanZoomIn());
  while (f.view.ZoomXOut()) {
  }
  EXPECT_EQ(f.view.ZoomX(), 1);
  EXPECT_TRUE(f.view.CanZoomOut());
  while (f.view.ZoomYOut()) {
  }
  EXPECT_EQ(f.view.RowHeight(), 2);
  EXPECT_FALSE(f.view.CanZoomOut());
}

TEST(NoteView, ZoomKeepsTheCentreAndShowingAPointCentresIt) {
  Fixture f;
  f.notes->NewNote(0, 22050 * 60, 5, 0, 0, 1, 1);
  f.view.ComputeExtent(nullptr);
  f.view.Setup(400, 200);
  f.view.SetBarXPosition(1000);
  const int page = f.view.BarX().page;  // 100
  const int32_t centre = f.view.XToSample(200);
  f.view.ZoomXIn();
  EXPECT_EQ(f.view.FirstColumn(), 1000 + page / 4);
  EXPECT_NEAR(f.view.XToSample(200), centre, f.view.Step());
  f.view.ZoomXOut();
  EXPECT_EQ(f.view.FirstColumn(), 1000);

  // A point out of view comes to the middle.
  const int64_t t = 22050 * 40;
  EXPECT_FALSE(f.view.IsPointVisible(t, 40));
  f.view.MakeVisible(t, 40);
  EXPECT_TRUE(f.view.IsPointVisible(t, 40));
  EXPECT_NEAR(f.view.SampleToX(t), 200, f.view.ZoomX());
  // trunc(t / step - visible columns / 2), the halving not rounded: trunc(4009.09 - 101 / 2).
  ASSERT_EQ(f.view.VisibleColumns(), 101);
  EXPECT_EQ(f.view.FirstColumn(), 3958);
  EXPECT_NEAR(f.view.KeyToY(40) + f.view.RowHeight() / 2, 100, f.view.RowHeight());
  // A row near the bottom comes as near the middle as the bar lets it.
  f.view.MakeVisible(t, 2);
  EXPECT_EQ(f.view.ScrollY(), 672 - 200);
  f.view.ScrollToTime(22050 * 10);
  EXPECT_EQ(f.view.FirstColumn(), 22050 * 10 / 220);
  EXPECT_FALSE(f.view.IsScrolledToEnd());
  f.view.ScrollToTime(22050 * 1000);
  EXPECT_TRUE(f.view.IsScrolledToEnd());
  EXPECT_EQ(f.view.FirstColumn() + f.view.BarX().page, f.view.BarX().max);
}

// The home key's row stays in the middle of the view through every resize, held at the ends of the rows,
// until the user scrolls or zooms vertically; without a home key the view starts at the top.
TEST(NoteView, TheHomeKeyStaysInTheMiddleUntilTheViewIsScrolledOrZoomed) {
  Fixture f;
  f.notes->NewNote(0, 22050, 30, 0, 0, 1, 1);
  f.view.ComputeExtent(nullptr);
  f.view.Setup(400, 200);  // 8 px rows: 672 px of rows
  EXPECT_EQ(f.view.ScrollY(), 0);
  const auto middleOf = [&](int key) { return f.view.KeyToY(key) + f.view.RowHeight() / 2; };
  const struct {
    int key;
    int height;
    int middle;  // where the key's row middle lands
  } cases[] = {{30, 200, 100},       {30, 151, 75},         {30, 400, 200},
               {80, 200, 8 * 3 + 4}, {1, 300, 300 - 8 - 4}, {41, 700, 8 * 42 + 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "key " << c.key << ", height " << c.height);
    f.view.SetHomeKey(c.key);
    f.view.Resize(400, c.height);
    EXPECT_EQ(middleOf(c.key), c.middle);
    EXPECT_EQ(f.view.ScrollY(), f.view.BarY().position);
  }
  f.view.SetHomeKey(30);
  f.view.Resize(400, 200);
  f.view.SetBarYPosition(0);  // the user scrolls to the top
  f.view.Resize(400, 180);
  EXPECT_EQ(f.view.ScrollY(), 0) << "a scrolled view is not pulled back";
  f.view.SetHomeKey(30);
  f.view.ZoomYIn();
  f.view.Resize(400, 190);
  EXPECT_EQ(f.view.HomeKey(), -1);
  f.view.SetHomeKey(30);
  f.view.Setup(400, 200);
  EXPECT_EQ(f.view.ScrollY(), 0) << "a new view starts at the top again";
}

TEST(NoteView, TheSpectrumIsRenderedThroughThePaletteAndTheBackgroundBeyondIt) {
  Fixture f;
  hfguess s = MakeSpectrum(300, 220.0);
  s.rows.Edit(5).level[83] = 0;        // the maximum
  s.rows.Edit(5).level[82] = -3900;    // a scale below it
  s.rows.Edit(5).level[81] = -3896;
  s.rows.Edit(5).level[80] = kEmptyLevel;
  f.notes->NewNote(0, 22050 * 10, 5, 0, 0, 1, 1);  // notes reach past the analysis
  auto& palette = noteview::SpectrumPalette();
  for (int i = 0; i < noteview::kPaletteSize; ++i) palette[i] = 0x10000u + i;
  for (int contrast : {13, 5}) {
    noteview::SpectrumScale() = contrast * 300;
    f.view.SetBackground(0xABCDEFu);
    f.view.ComputeExtent(&s);
    f.view.Setup(400, 300);  // 101 columns visible
    f.view.RenderVisible();
    const uint32_t* bitmap = f.view.Bitmap();
    const int w = f.view.BitmapWidth();
    ASSERT_GE(w, 101);
    for (int c = 0; c < 101; ++c)
      for (int j = 0; j < noteview::kRows; ++j) {
        const int level = s.rows[c].level[83 - j];
        const int index = std::max<int>((level - 0) * 1024 / (contrast * 300) + 1023, 0);
        ASSERT_EQ(bitmap[j * w + c], 0x10000u + std::min(index, 1023)) << c << "," << j;
      }
    EXPECT_EQ(bitmap[0 * w + 5], 0x10000u + 1023);
    EXPECT_EQ(bitmap[3 * w + 5], 0x10000u);
    if (contrast == 13) {
      EXPECT_EQ(bitmap[1 * w + 5], 0x10000u) << "a scale below the maximum is the background entry";
      EXPECT_EQ(bitmap[2 * w + 5], 0x10000u + 1) << "one less is the next entry";
    }
    // Scrolled past the analysis: the columns beyond it are the background.
    f.view.SetBarXPosition(280);
    ASSERT_EQ(f.view.FirstColumn(), 280);
    bitmap = f.view.Bitmap();
    for (int c = 0; c < f.view.VisibleColumns(); ++c)
      for (int j = 0; j < noteview::kRows; ++j) {
        if (280 + c < 300)
          ASSERT_NE(bitmap[j * w + c], 0xABCDEFu);
        else
          ASSERT_EQ(bitmap[j * w + c], 0xABCDEFu) << c;
      }
  }
  noteview::SpectrumScale() = 13 * 300;
}

TEST(NoteView, StatusTexts) {
  TPtr<TNotes> notes = TPtr<TNotes>::New();
  TNote* n = notes->NewNote(22050, 22050 + 11025, 0, -462, -1, 3, 9);
  auto texts = noteview::NoteStatusTexts(n->StartTime(), n->EndTime(), n->key, *n, kNames);
  EXPECT_EQ(texts[0], "");
  EXPECT_EQ(texts[1], "Время: 1.000");
  EXPECT_EQ(texts[2], "Нота: C-0");
  EXPECT_EQ(texts[3], "Громк: 101");
  EXPECT_EQ(texts[4], "Длит: 0.500");
  EXPECT_EQ(texts[5], "Канал: 9");
  EXPECT_EQ(texts[6], "Трек: 3");
  EXPECT_EQ(texts[7], "Инструмент: p127");
  n->flags.store(0);
  n->volume = 0;
  n->program = 40;
  texts = noteview::NoteStatusTexts(0, 2205, 83, *n, kNames);
  EXPECT_EQ(texts[0], "Заглушена");
  EXPECT_EQ(texts[2], "Нота: H-6");
  EXPECT_EQ(texts[3], "Громк: 120");
  EXPECT_EQ(texts[4], "Длит: 0.100");
  EXPECT_EQ(texts[7], "Инструмент: p40");
  n->volume = -2773;
  EXPECT_EQ(noteview::NoteStatusTexts(0, 1, 13, *n, kNames)[3], "Громк: 0");
  EXPECT_EQ(noteview::NoteStatusTexts(0, 1, 13, *n, kNames)[2], "Нота: C#-1");
  const auto empty = noteview::EmptyStatusTexts();
  EXPECT_EQ(empty[0], "");
  EXPECT_EQ(empty[7], "Инструмент: ");
}

}  // namespace
