// The stored states of the real-time converter, the sound recorder and the equalizer on arbitrary bytes.
// The first byte picks the state; the rest is its image. A state that loads must save and load again to
// the same bytes.
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <vector>

#include "app/iRealTimeForm.h"
#include "app/iRecordWave.h"
#include "app/iequaliz.h"
#include "core/TMemStream.h"
#include "fuzz/RecordRoundTrip.h"

namespace {

template <class State>
void ExerciseState(const std::vector<char>& input) {
  ExerciseRoundTrip<State>(input, [](State&, const std::vector<char>& saved, State& reread) {
    return SaveToBytes(reread) == saved;
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::vector<char> image(data + 1, data + size);
  switch (data[0] % 3) {
    case 0: ExerciseState<TRealTimeState>(image); break;
    case 1: ExerciseState<TWaveRecState>(image); break;
    case 2: ExerciseState<TEqualizerState>(image); break;
  }
  return 0;
}
