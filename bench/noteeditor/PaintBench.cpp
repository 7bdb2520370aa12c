// The note editor's painting: one screen (a 1600 x 1000 paint box) of a ten-minute piece with its spectrum
// and 20,000 notes, painted as it stands, and painted after a scroll by one screen (the spectrum of the new
// columns rendered, the visible notes collected). Beside them, the same screen with the spectrum rendered
// again on every paint, as a window without the bitmap cache would do; the screen with one note selected
// and with all 20,000 selected; and the edits of a selection of all of them through the window: selecting
// all, moving all by a semitone, and the undo and redo of that move.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QScrollBar>
#include <random>

#include "core/hguess.h"
#include "documents/TGSData.h"
#include "documents/hNEData.h"
#include "noteeditor/Ichildne.h"
#include "noteeditor/PaintBox.h"

namespace {

constexpr int kWidth = 1600, kHeight = 1000;

struct Piece {
  TPtr<hNEData> document;
  TNoteEditor* editor = nullptr;
  QImage screen{kWidth, kHeight, QImage::Format_RGB32};
};

// Keys from `lowKey` on, `keys` of them (the selection's benches keep a semitone free at both ends).
Piece MakePiece(int lowKey, int keys) {
  {
    Piece p;
    const int rows = 600 * 22050 / 220;  // ten minutes in 10 ms rows
    TPtr<hfguess> spectrum = TPtr<hfguess>::New();
    spectrum->step = 220.0;
    spectrum->Resize(rows);
    std::mt19937 random(5);
    for (int r = 0; r < rows; ++r)
      for (int b = 0; b < kBands; ++b) spectrum->rows.Edit(r).level[b] = static_cast<int16_t>(-static_cast<int>(random() % 8000));
    TPtr<TGSData> gs = TPtr<TGSData>::New();
    gs->spectrum = spectrum;
    TPtr<TNotes> notes = TPtr<TNotes>::New();
    std::vector<TNotes::TNewNote> entries;
    for (int i = 0; i < 20000; ++i) {
      const int32_t start = static_cast<int32_t>(random() % (22050u * 598));
      entries.push_back({start, start + 2000 + static_cast<int32_t>(random() % 20000),
                         static_cast<uint8_t>(lowKey + static_cast<int>(random() % static_cast<unsigned>(keys))), -400, 0, 1, 1});
    }
    notes->NewNotes(entries);
    for (size_t i = 0; i < notes->notes.size(); i += 7) notes->notes[i]->flags.store(0);  // some muted
    p.document = MakeNoteEditorData(gs, notes, "Bench");
    p.editor = new TNoteEditor(TPtr<TWinData>(p.document));
    p.editor->MainPaintBox->setParent(nullptr);
    p.editor->MainPaintBox->setFixedSize(kWidth, kHeight);
    p.editor->Setup();
    p.editor->UpdateLayout();
    p.editor->View().ZoomYIn();  // rows of 16 px: 1344 px of rows, so the screen is full
    p.editor->UpdateLayout();
    return p;
  }
}

Piece& ThePiece() {
  static Piece piece = MakePiece(0, 84);
  return piece;
}

Piece& TheSelectionPiece() {
  static Piece piece = MakePiece(12, 60);
  return piece;
}

void Paint(Piece& p) {
  QPainter painter(&p.screen);
  p.editor->MainPaintBoxPaint(painter, QRect(0, 0, kWidth, kHeight));
}

void BM_PaintOneScreen(benchmark::State& state) {
  Piece& p = ThePiece();
  p.editor->View().SetBarXPosition(30000);
  for (auto _ : state) Paint(p);
  state.counters["visible_notes"] = static_cast<double>(p.editor->View().VisibleNotes().size());
}
BENCHMARK(BM_PaintOneScreen)->Unit(benchmark::kMillisecond);

void BM_ScrollOneScreenAndPaint(benchmark::State& state) {
  Piece& p = ThePiece();
  noteview::TNoteView& v = p.editor->View();
  int position = 0;
  for (auto _ : state) {
    position += v.BarX().page;
    if (position > v.BarX().LastPosition()) position = 0;
    v.SetBarXPosition(position);
    Paint(p);
  }
}
BENCHMARK(BM_ScrollOneScreenAndPaint)->Unit(benchmark::kMillisecond);

void BM_PaintOneScreenRenderingTheSpectrumEachTime(benchmark::State& state) {
  Piece& p = ThePiece();
  p.editor->View().SetBarXPosition(30000);
  for (auto _ : state) {
    p.editor->View().RenderVisible();
    Paint(p);
  }
}
BENCHMARK(BM_PaintOneScreenRenderingTheSpectrumEachTime)->Unit(benchmark::kMillisecond);

// The same screen with one visible note selected, and with every note of the piece selected.
void BM_PaintOneScreenOneNoteSelected(benchmark::State& state) {
  Piece& p = ThePiece();
  p.editor->View().SetBarXPosition(30000);
  p.editor->SelectNotes({p.editor->View().VisibleNotes().front()}, TSelectMode::Replace);
  for (auto _ : state) Paint(p);
  state.counters["selected"] = static_cast<double>(p.editor->SelectedCount());
  p.editor->SelectNone();
}
BENCHMARK(BM_PaintOneScreenOneNoteSelected)->Unit(benchmark::kMillisecond);

void BM_PaintOneScreenAllNotesSelected(benchmark::State& state) {
  Piece& p = ThePiece();
  p.editor->View().SetBarXPosition(30000);
  p.editor->SelectAll();
  for (auto _ : state) Paint(p);
  state.counters["selected"] = static_cast<double>(p.editor->SelectedCount());
  p.editor->SelectNone();
}
BENCHMARK(BM_PaintOneScreenAllNotesSelected)->Unit(benchmark::kMillisecond);

void BM_SelectAll(benchmark::State& state) {
  Piece& p = TheSelectionPiece();
  for (auto _ : state) {
    p.editor->SelectAll();
    benchmark::DoNotOptimize(p.editor->SelectedCount());
  }
  state.counters["selected"] = static_cast<double>(p.editor->SelectedCount());
}
BENCHMARK(BM_SelectAll)->Unit(benchmark::kMillisecond);

// Up a semitone and down again, in turn: each one step of 20,000 changed notes.
void BM_MoveAllBySemitone(benchmark::State& state) {
  Piece& p = TheSelectionPiece();
  p.editor->SelectAll();
  int dk = 1;
  for (auto _ : state) {
    p.editor->MoveSelection(0, dk);
    dk = -dk;
  }
  state.counters["selected"] = static_cast<double>(p.editor->SelectedCount());
}
BENCHMARK(BM_MoveAllBySemitone)->Unit(benchmark::kMillisecond);

void BM_UndoMoveAll(benchmark::State& state) {
  Piece& p = TheSelectionPiece();
  p.editor->SelectAll();
  for (auto _ : state) {
    state.PauseTiming();
    p.editor->MoveSelection(0, 1);
    state.ResumeTiming();
    p.editor->Undo();
  }
  state.counters["selected"] = static_cast<double>(p.editor->SelectedCount());
}
BENCHMARK(BM_UndoMoveAll)->Unit(benchmark::kMillisecond);

void BM_RedoMoveAll(benchmark::State& state) {
  Piece& p = TheSelectionPiece();
  p.editor->SelectAll();
  for (auto _ : state) {
    state.PauseTiming();
    p.editor->MoveSelection(0, 1);
    p.editor->Undo();
    state.ResumeTiming();
    p.editor->Redo();
    state.PauseTiming();
    p.editor->Undo();
    state.ResumeTiming();
  }
  state.counters["selected"] = static_cast<double>(p.editor->SelectedCount());
}
BENCHMARK(BM_RedoMoveAll)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
