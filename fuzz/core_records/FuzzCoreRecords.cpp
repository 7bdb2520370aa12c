// Reads arbitrary bytes as each stored record of the core. The first byte picks the record; the rest is
// its image. A record that loads must save and load again to the same bytes.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <vector>

#include "core/TMemStream.h"
#include "core/TNotes.h"
#include "core/halgdat.h"
#include "core/hguess.h"
#include "core/hnmap.h"
#include "core/wGenData.h"
#include "fuzz/RecordRoundTrip.h"

namespace {

// What must survive a second save and load. Notes that share a start are stored in address order, which
// differs between two loads, so a document's notes are compared as a sorted list.
std::vector<char> Fingerprint(TSerial& record) { return SaveToBytes(record); }

std::vector<char> Fingerprint(TNotes& notes) {
  std::vector<std::vector<char>> each;
  for (const TNote* n : notes.notes) {
    TNotes one;
    one.CopyNote(*n)->user = 0;
    each.push_back(SaveToBytes(one));
  }
  std::sort(each.begin(), each.end());
  TNotes header;
  header = notes;
  header.Clear();
  std::vector<char> all = SaveToBytes(header);
  for (const auto& e : each) all.insert(all.end(), e.begin(), e.end());
  return all;
}

std::vector<char> Fingerprint(hfnmap& map) {
  TPtr<TNotes> notes = map.notes;
  map.notes.Reset();
  std::vector<char> all = SaveToBytes(map);
  map.notes = notes;
  if (notes) {
    const std::vector<char> n = Fingerprint(*notes);
    all.insert(all.end(), n.begin(), n.end());
  }
  return all;
}

template <class Record>
void ExerciseRecord(const std::vector<char>& input) {
  ExerciseRoundTrip<Record>(input, [](Record& record, const std::vector<char>&, Record& reread) {
    return Fingerprint(reread) == Fingerprint(record);
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::vector<char> image(data + 1, data + size);
  switch (data[0] % 5) {
    case 0: ExerciseRecord<halgdat>(image); break;
    case 1: ExerciseRecord<wGenData>(image); break;
    case 2: ExerciseRecord<TNotes>(image); break;
    case 3: ExerciseRecord<hfguess>(image); break;
    case 4: ExerciseRecord<hfnmap>(image); break;
  }
  return 0;
}
