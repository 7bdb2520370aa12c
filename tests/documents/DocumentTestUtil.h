// Helpers of the document tests: record images in memory, sample analysis data, the list of open documents
// installed for one test.
#pragma once

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "audio/hwav.h"
#include "core/TMemStream.h"
#include "core/TNotes.h"
#include "core/hguess.h"
#include "core/hnmap.h"
#include "documents/TQUILState.h"
#include "tests/core/ArchiveTestUtil.h"
#include "tests/support/TestSupport.h"

namespace doctest {

// The record of an object as one memory stream holds it.
inline std::vector<char> RecordOf(TSerial& object) { return SaveToBytes(object); }

// Loads a record into a new object of type T (through TPtr<T>::New, as the archive makes objects).
template <class T>
TPtr<T> LoadRecord(std::vector<char> data) {
  TPtr<T> object = TPtr<T>::New();
  LoadFromBytes(*object, data);
  return object;
}

using coretest::ThrownText;

// Counts the occurrences of a byte string in a record.
inline int CountOf(const std::vector<char>& data, const std::string& needle) {
  int count = 0;
  for (auto it = data.begin();; ++it) {
    it = std::search(it, data.end(), needle.begin(), needle.end());
    if (it == data.end()) return count;
    ++count;
  }
}

// An analysis of `rows` rows with random levels and a few band events.
inline TPtr<hfguess> RandomSpectrum(std::mt19937& rng, int rows) {
  TPtr<hfguess> g = TPtr<hfguess>::New();
  g->Resize(rows);
  std::uniform_int_distribution<int> level(-12000, 0);
  for (size_t r = 0; r < g->rows.size(); ++r)
    for (int16_t& v : g->rows.Edit(r).level) v = static_cast<int16_t>(level(rng));
  g->method = 2;
  g->step = 176.4;
  g->UpdateMax();
  g->selSpec.step = 176.4;
  for (int i = 0; i < 5; ++i)
    g->selSpec.items.push_back({(i * 3) % rows, static_cast<uint8_t>(10 + i), static_cast<int16_t>(-100 * i)});
  return g;
}

// `count` random notes with a header that differs from the defaults, about ten starting per second.
inline TPtr<TNotes> RandomNotes(std::mt19937& rng, int count) {
  TPtr<TNotes> notes = TPtr<TNotes>::New();
  notes->copyright = "test notes";
  notes->tempo = 96.0;
  notes->meterNumerator = 3;
  notes->meterDenominator = 3;
  notes->keySignature = -2;
  notes->minor = 1;
  notes->trackNames = {"", "melody"};
  std::uniform_int_distribution<int> start(0, 2205 * std::max(count, 100)), length(100, 22050), key(0, 83), volume(-2000, 0);
  for (int i = 0; i < count; ++i) {
    const int s = start(rng);
    notes->NewNote(s, s + length(rng), static_cast<uint8_t>(key(rng)), volume(rng), 0, 1, 1);
  }
  return notes;
}

// Installs a list of open documents as the process-wide one for the life of the object.
class ScopedOpenList {
public:
  ScopedOpenList() : previous_(GetQUILState()) { SetQUILState(&list_); }
  ~ScopedOpenList() { SetQUILState(previous_); }
  TQUILState& operator*() { return list_; }
  TQUILState* operator->() { return &list_; }

private:
  TQUILState list_;
  TQUILState* previous_;
};

// Every sample of a sample source, its channels interleaved.
inline std::vector<int> AllSamples(hwav& w) {
  std::vector<int> out;
  w.Read(out, 0, static_cast<uint32_t>(w.Length()));
  return out;
}

}  // namespace doctest
