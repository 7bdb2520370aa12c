// Reads arbitrary bytes as each stored record of the core. The first byte picks the record; the rest is
// its image. A record that loads must save and load again to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <vector>

#include "core/TMemStream.h"
#include "core/halgdat.h"
#include "core/wGenData.h"

namespace {

std::vector<char> SaveOf(TSerial& record) {
  std::vector<char> bytes;
  TMemStream s(bytes);
  record.Save(s);
  return bytes;
}

template <class Record>
void Exercise(const std::vector<char>& input) {
  std::vector<char> data = input;
  Record record;
  try {
    TMemStream s(data);
    record.Load(s);
  } catch (const std::exception&) {
    return;  // a refused image is fine; only a crash, a leak or a runaway allocation is not
  }
  const std::vector<char> first = SaveOf(record);
  std::vector<char> again = first;
  Record reread;
  TMemStream s(again);
  reread.Load(s);
  if (SaveOf(reread) != first) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::vector<char> image(data + 1, data + size);
  switch (data[0] % 2) {
    case 0: Exercise<halgdat>(image); break;
    case 1: Exercise<wGenData>(image); break;
  }
  return 0;
}
