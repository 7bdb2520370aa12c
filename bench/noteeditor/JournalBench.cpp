// The note editor's journal: one note edited again and again (a user fine-tuning a note with many drags),
// then every step undone, in a document of a few thousand notes. Beside it, what keeping the copies as the
// notes of an indexed note document would cost: they lie on top of each other, and every copy joins the
// sounding lists of all the others.
#include <benchmark/benchmark.h>

#include <random>

#include "core/TNotes.h"
#include "noteeditor/journal/TNoteProcessor.h"

namespace {

TPtr<TNotes> MakeDocument() {
  TPtr<TNotes> notes = TPtr<TNotes>::New();
  std::mt19937 random(1);
  for (int i = 0; i < 5000; ++i) {
    const int32_t start = i * 400 + static_cast<int32_t>(random() % 200);
    notes->NewNote(start, start + 1000 + static_cast<int32_t>(random() % 8000), static_cast<uint8_t>(random() % 84),
                   -500, 0, 1, 1);
  }
  return notes;
}

void BM_EditOneNoteThenUndoAll(benchmark::State& state) {
  const int edits = static_cast<int>(state.range(0));
  // Undoing every step leaves the document as it was: one document serves every iteration.
  TPtr<TNotes> notes = MakeDocument();
  TNote* note = notes->notes[notes->notes.size() / 2];
  const int32_t end = note->EndTime();
  for (auto _ : state) {
    TNoteProcessor journal;
    journal.SetNotes(notes);
    for (int i = 0; i < edits; ++i) {
      journal.BeginModify(note);
      note->SetEnd(end + 1 + i % 50);
      journal.EndModify(note, false);
    }
    while (journal.CanUndo()) journal.Undo();
    benchmark::DoNotOptimize(note->EndTime());
  }
  state.SetItemsProcessed(state.iterations() * edits);
}
BENCHMARK(BM_EditOneNoteThenUndoAll)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond);

void BM_CopiesInAnIndexedStore(benchmark::State& state) {
  const int copies = static_cast<int>(state.range(0));
  TNotes source;
  TNote* note = source.NewNote(100000, 120000, 40, -500, 0, 1, 1);
  for (auto _ : state) {
    TNotes store;
    for (int i = 0; i < copies; ++i) {
      note->SetEnd(120001 + i % 50);
      store.CopyNote(*note);
    }
    benchmark::DoNotOptimize(store.notes.size());
  }
  state.SetItemsProcessed(state.iterations() * copies);
}
// The time grows with the cube of the copies: 4000 take some 14 s, 16000 some 9 minutes.
BENCHMARK(BM_CopiesInAnIndexedStore)->Arg(250)->Arg(500)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace
