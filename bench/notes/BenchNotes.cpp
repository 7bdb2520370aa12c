// The note document at the size of a long recognition: building 100,000 notes, moving notes as the editor
// drags them, and the range queries the editor makes on every repaint.
#include <benchmark/benchmark.h>

#include <algorithm>

#include <memory>
#include <random>
#include <vector>

#include "core/TMemStream.h"
#include "core/TNotes.h"

namespace {

constexpr int kNotes = 100000;
constexpr int32_t kRate = 22050;
// 100,000 notes over half an hour: about 55 notes a second, 0.05 to 0.6 s long, about 15 sounding at once.
constexpr int32_t kSpan = 30 * 60 * kRate;

struct Spec {
  int32_t start, end;
  uint8_t key;
};

const std::vector<Spec>& Specs() {
  static const std::vector<Spec> specs = [] {
    std::mt19937 random(1);
    std::vector<Spec> v(kNotes);
    for (int i = 0; i < kNotes; ++i) {
      const int32_t start = static_cast<int32_t>(static_cast<int64_t>(kSpan) * i / kNotes) + static_cast<int32_t>(random() % 200);
      const int32_t length = kRate / 20 + static_cast<int32_t>(random() % (kRate / 2));
      v[i] = {start, start + length, static_cast<uint8_t>(random() % 84)};
    }
    return v;
  }();
  return specs;
}

std::unique_ptr<TNotes> Build() {
  auto doc = std::make_unique<TNotes>();
  for (const Spec& s : Specs()) doc->NewNote(s.start, s.end, s.key, 0, 0, 1, 1);
  return doc;
}

void BM_Build100kNotes(benchmark::State& state) {
  for (auto _ : state) {
    auto doc = Build();
    benchmark::DoNotOptimize(doc->notes.size());
    state.PauseTiming();
    doc.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kNotes);
}
BENCHMARK(BM_Build100kNotes)->Unit(benchmark::kMillisecond);

// Notes made in random order, as an import of unsorted tracks would.
void BM_Build100kNotesShuffled(benchmark::State& state) {
  std::vector<Spec> specs = Specs();
  std::shuffle(specs.begin(), specs.end(), std::mt19937(2));
  for (auto _ : state) {
    auto doc = std::make_unique<TNotes>();
    for (const Spec& s : specs) doc->NewNote(s.start, s.end, s.key, 0, 0, 1, 1);
    benchmark::DoNotOptimize(doc->notes.size());
    state.PauseTiming();
    doc.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kNotes);
}
BENCHMARK(BM_Build100kNotesShuffled)->Unit(benchmark::kMillisecond);

// The same notes added at once (NewNotes), in start order (0) and in random order (1), as an import does.
void BM_Build100kNotesAtOnce(benchmark::State& state) {
  std::vector<TNotes::TNewNote> entries;
  for (const Spec& s : Specs()) entries.push_back({s.start, s.end, s.key, 0, 0, 1, 1});
  if (state.range(0)) std::shuffle(entries.begin(), entries.end(), std::mt19937(2));
  for (auto _ : state) {
    auto doc = std::make_unique<TNotes>();
    doc->NewNotes(entries);
    benchmark::DoNotOptimize(doc->notes.size());
    state.PauseTiming();
    doc.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kNotes);
}
BENCHMARK(BM_Build100kNotesAtOnce)->Arg(0)->Arg(1)->ArgName("shuffled")->Unit(benchmark::kMillisecond);

// Half of the notes (every other one in start order) taken out at once, as the polyphony limit of the
// note search drops what it does not keep.
void BM_RemoveHalfAtOnce(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto doc = Build();
    std::vector<TNote*> out;
    for (size_t i = 1; i < doc->notes.size(); i += 2) out.push_back(doc->notes[i]);
    state.ResumeTiming();
    doc->RemoveNotes(out);
    benchmark::DoNotOptimize(doc->notes.size());
    state.PauseTiming();
    for (TNote* n : out) delete n;
    doc.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kNotes / 2);
}
BENCHMARK(BM_RemoveHalfAtOnce)->Unit(benchmark::kMillisecond);

// A drag: one note moved by a few milliseconds at a time, as the mouse moves.
void BM_MoveNote(benchmark::State& state) {
  auto doc = Build();
  std::mt19937 random(3);
  const int32_t delta = static_cast<int32_t>(state.range(0));
  for (auto _ : state) {
    TNote* n = doc->notes[random() % kNotes];
    const int32_t from = n->StartTime();
    n->Move(from + delta);
    n->Move(from);
  }
  state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_MoveNote)->Arg(100)->Arg(2205)->Arg(22050);

// Stretching the end of a note and changing its key.
void BM_StretchAndRekey(benchmark::State& state) {
  auto doc = Build();
  std::mt19937 random(4);
  for (auto _ : state) {
    TNote* n = doc->notes[random() % kNotes];
    const int32_t end = n->EndTime();
    const uint8_t key = n->key;
    n->SetEnd(end + 4410);
    doc->SetNoteKey(n, static_cast<uint8_t>((key + 1) % 84));
    n->SetEnd(end);
    doc->SetNoteKey(n, key);
  }
  state.SetItemsProcessed(state.iterations() * 4);
}
BENCHMARK(BM_StretchAndRekey);

// A repaint: the notes of a window of the given seconds at a random place.
void BM_RangeQuery(benchmark::State& state) {
  auto doc = Build();
  std::mt19937 random(5);
  const int32_t window = static_cast<int32_t>(state.range(0)) * kRate;
  std::vector<TNote*> out;
  size_t found = 0;
  for (auto _ : state) {
    out.clear();
    const int32_t a = static_cast<int32_t>(random() % (kSpan - window));
    doc->GetNotesInRange(out, a, a + window);
    found += out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["notes"] = benchmark::Counter(static_cast<double>(found) / state.iterations());
}
BENCHMARK(BM_RangeQuery)->Arg(1)->Arg(10)->Arg(60);

// Overlaps of one key (the editor's gluing) and the whole keyboard key by key.
void BM_KeyRangeQuery(benchmark::State& state) {
  auto doc = Build();
  std::mt19937 random(6);
  const int keys = static_cast<int>(state.range(0));
  std::vector<TNote*> out;
  for (auto _ : state) {
    out.clear();
    const int32_t a = static_cast<int32_t>(random() % (kSpan - 10 * kRate));
    const uint8_t k = static_cast<uint8_t>(random() % (85 - keys));
    doc->GetNotesInKeyRange(out, k, static_cast<uint8_t>(k + keys - 1), a, a + 10 * kRate);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_KeyRangeQuery)->Arg(1)->Arg(84);

void BM_SaveLoad100kNotes(benchmark::State& state) {
  auto doc = Build();
  for (auto _ : state) {
    std::vector<char> bytes;
    {
      TMemStream s(bytes);
      doc->Save(s);
    }
    TNotes back;
    TMemStream s(bytes);
    back.Load(s);
    benchmark::DoNotOptimize(back.notes.size());
  }
  state.SetItemsProcessed(state.iterations() * kNotes);
}
BENCHMARK(BM_SaveLoad100kNotes)->Unit(benchmark::kMillisecond);

}  // namespace
