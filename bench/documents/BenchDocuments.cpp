// Document files at the size of a long recognition: a ".gs" file of ten minutes of analysis (75,000 rows of
// 84 bands at 8 ms) and a ".wne" file of 20,000 notes over that analysis, each written (beside the target,
// synced, renamed) and read back.
#include <benchmark/benchmark.h>

#include <random>

#include "documents/TGSData.h"
#include "documents/hNEData.h"
#include "tests/support/TestSupport.h"

namespace {

constexpr int kRows = 75000;
constexpr int kNotes = 20000;

// Fills kRows rows with levels from 0 down to -11999, using a fixed seed so every run writes the
// same bytes.
TPtr<TGSData> Analysis() {
  std::mt19937 random(1);
  TPtr<hfguess> g = TPtr<hfguess>::New();
  g->Resize(kRows);
  for (size_t r = 0; r < g->rows.size(); ++r)
    for (int16_t& v : g->rows.Edit(r).level) v = static_cast<int16_t>(-static_cast<int>(random() % 12000));
  g->step = 176.4;
  g->method = 3;
  g->UpdateMax();
  TPtr<TWavData> audio = TPtr<TWavData>::New();
  audio->SetFileName("/music/long.wav");
  // The 75,000 rows at a step of 176.4 cover 13,230,000 samples, and that is the length given to
  // the audio. MakeGSData then spans samples 0 to length - 1.
  audio->savedLength = audio->length = static_cast<int32_t>(kRows * 176.4);
  TPtr<TGSData> gs;
  MakeGSData(g, audio, "long", 0, audio->length - 1, gs);
  return gs;
}

TPtr<hNEData> Editor(const TPtr<TGSData>& gs) {
  std::mt19937 random(2);
  TPtr<TNotes> notes = TPtr<TNotes>::New();
  const int32_t span = gs->source->length;
  for (int i = 0; i < kNotes; ++i) {
    // Spreads the note starts evenly over the audio. The product is taken in 64 bits because
    // 13,230,000 × 19,999 does not fit in int32. For example, i = 1 starts at 661.
    const int32_t start = static_cast<int32_t>(static_cast<int64_t>(span) * i / kNotes);
    // Each note lasts 1000 to 10999 samples, and its key is one of the 84 bands (0 to 83).
    notes->NewNote(start, start + 1000 + static_cast<int32_t>(random() % 10000), static_cast<uint8_t>(random() % 84),
                   -300, 0, 1, 1);
  }
  return MakeNoteEditorData(gs, notes, "long");
}

void BM_WriteGSFile(benchmark::State& state) {
  rztest::TempDir dir;
  TPtr<TGSData> gs = Analysis();
  // Each iteration overwrites the same file, so only the write itself is timed.
  for (auto _ : state) gs->WriteFile(dir / "long.gs");
  // The file size is read after the timed loop, from the last file written, and scaled by the
  // number of iterations.
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(rztest::ReadFileBytes(dir / "long.gs").size()));
}
BENCHMARK(BM_WriteGSFile)->Unit(benchmark::kMillisecond);

void BM_ReadGSFile(benchmark::State& state) {
  rztest::TempDir dir;
  // The file is written once before timing starts. Each iteration then loads it into a fresh
  // pointer.
  Analysis()->WriteFile(dir / "long.gs");
  for (auto _ : state) {
    TPtr<TGSData> back;
    LoadGSFile(dir / "long.gs", back);
    benchmark::DoNotOptimize(back.Get());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(rztest::ReadFileBytes(dir / "long.gs").size()));
}
BENCHMARK(BM_ReadGSFile)->Unit(benchmark::kMillisecond);

void BM_WriteNoteEditorFile(benchmark::State& state) {
  rztest::TempDir dir;
  // The analysis and the notes are built before timing starts, so only the write is measured.
  TPtr<hNEData> editor = Editor(Analysis());
  for (auto _ : state) editor->WriteFile(dir / "long.wne");
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(rztest::ReadFileBytes(dir / "long.wne").size()));
}
BENCHMARK(BM_WriteNoteEditorFile)->Unit(benchmark::kMillisecond);

void BM_ReadNoteEditorFile(benchmark::State& state) {
  rztest::TempDir dir;
  Editor(Analysis())->WriteFile(dir / "long.wne");
  for (auto _ : state) benchmark::DoNotOptimize(LoadNoteEditorFile(dir / "long.wne").Get());
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(rztest::ReadFileBytes(dir / "long.wne").size()));
}
BENCHMARK(BM_ReadNoteEditorFile)->Unit(benchmark::kMillisecond);

}  // namespace
