// MIDI files at the size of a long recognised piece: 100,000 notes on 8 tracks. Export (notes to file
// bytes), parse (structure check and tempo map) and import (file to notes). BM_BuildNotes makes the same
// notes straight into a document: the part of an import that is the note index's.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>

#include "core/MIDIParser.h"
#include "core/MidiExport.h"
#include "core/MidiImport.h"
#include "core/TMemStream.h"
#include "core/TNotes.h"

namespace {

constexpr int kNotes = 100000;

// An hour of notes up to a second long: some 14 sound at a time. Made in start order, as recognition
// makes them.
void FillNotes(TNotes& notes) {
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> start(0, 3600 * 22050), length(200, 22050), key(0, 83), track(1, 8),
      channel(1, 16), volume(-2700, 161);
  std::vector<int32_t> starts(kNotes);
  for (int32_t& s : starts) s = start(rng);
  std::sort(starts.begin(), starts.end());
  for (const int32_t s : starts) {
    notes.NewNote(s, s + length(rng), static_cast<uint8_t>(key(rng)), volume(rng), 0,
                  static_cast<uint8_t>(track(rng)), static_cast<uint8_t>(channel(rng)));
  }
}

void BM_BuildNotes(benchmark::State& state) {
  for (auto _ : state) {
    TNotes notes;
    FillNotes(notes);
    benchmark::DoNotOptimize(notes.notes.size());
  }
  state.SetItemsProcessed(state.iterations() * kNotes);
}
BENCHMARK(BM_BuildNotes)->Unit(benchmark::kMillisecond);

const TNotes& Notes() {
  static TNotes* notes = [] {
    auto* n = new TNotes;
    FillNotes(*n);
    return n;
  }();
  return *notes;
}

const std::vector<char>& File() {
  static const std::vector<char> bytes = [] {
    std::vector<char> out;
    TMemStream stream(out);
    ExportMidi(Notes(), stream);
    return out;
  }();
  return bytes;
}

void BM_Export(benchmark::State& state) {
  const TNotes& notes = Notes();
  for (auto _ : state) {
    std::vector<char> out;
    out.reserve(File().size());
    TMemStream stream(out);
    ExportMidi(notes, stream);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kNotes);
  state.SetBytesProcessed(state.iterations() * int64_t(File().size()));
}
BENCHMARK(BM_Export)->Unit(benchmark::kMillisecond);

void BM_Parse(benchmark::State& state) {
  const std::vector<char>& file = File();
  for (auto _ : state) {
    MIDIParser::TMidiParser parser;
    if (parser.LoadImage(reinterpret_cast<const uint8_t*>(file.data()), file.size()) != MIDIParser::mpOk) {
      state.SkipWithError("parse failed");
    }
  }
  state.SetBytesProcessed(state.iterations() * int64_t(file.size()));
}
BENCHMARK(BM_Parse)->Unit(benchmark::kMillisecond);

void BM_Import(benchmark::State& state) {
  const std::vector<char>& file = File();
  MIDIParser::TMidiParser parser;
  parser.LoadImage(reinterpret_cast<const uint8_t*>(file.data()), file.size());
  for (auto _ : state) {
    TNotes notes;
    if (ImportMidiNotes(notes, parser) != MIDIParser::mpOk) state.SkipWithError("import failed");
    benchmark::DoNotOptimize(notes.notes.size());
  }
  state.SetItemsProcessed(state.iterations() * kNotes);
}
BENCHMARK(BM_Import)->Unit(benchmark::kMillisecond);

}  // namespace
