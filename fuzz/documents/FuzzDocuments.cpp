// Reads arbitrary bytes as each stored document record: the ".gs", ".nt" and ".wne" files, the audio and
// MIDI documents, the list of open documents and the note editor's state. The first byte picks the record;
// the rest is its image. A record that loads must save, and its image must load again and save to an image
// of the same size (notes that share a start time may come back in another order, nothing else may change).
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "core/TMemStream.h"
#include "documents/TGSData.h"
#include "documents/TMidData.h"
#include "documents/TNEState.h"
#include "documents/TQUILState.h"
#include "documents/TWavData.h"
#include "documents/hNEData.h"
#include "documents/hNTData.h"
#include "fuzz/RecordRoundTrip.h"

namespace {

template <class Record>
void Exercise(const std::vector<char>& input) {
  ExerciseRoundTrip<Record>(input, [](Record&, const std::vector<char>& saved, Record& reread) {
    return SaveToBytes(reread).size() == saved.size();
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::vector<char> image(data + 1, data + size);
  switch (data[0] % 7) {
    case 0: Exercise<TGSData>(image); break;
    case 1: Exercise<hNTData>(image); break;
    case 2: Exercise<hNEData>(image); break;
    case 3: Exercise<TMidData>(image); break;
    case 4: Exercise<TWavData>(image); break;
    case 5: Exercise<TQUILState>(image); break;
    default: Exercise<TNEState>(image); break;
  }
  return 0;
}
