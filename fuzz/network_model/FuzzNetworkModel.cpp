// Reads arbitrary bytes as the note network's two model files: a little-endian uint32 length, that many
// bytes of model.json, the rest the weights' shard. The reader must either give a model or refuse with a
// TNetworkModelError naming one of the two files: never crash, never throw anything else.
//
// Inputs stay small: the checks (nesting, shapes, sizes, names, the graph) are all reached by made-up
// models of a few hundred bytes, and a copy of the real files (917 KB) took the target down to some 100
// executions a second; the real files are read by tests/network. The largest seed, JSON nested 100,000
// deep (200 KB), is the input that once crashed the reader.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "recognition/network/NetworkModel.h"

constexpr std::size_t kMostInput = 256 * 1024;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4 || size > kMostInput) return 0;
  uint32_t length;
  std::memcpy(&length, data, 4);
  const std::size_t jsonSize = std::min<std::size_t>(length, size - 4);
  const std::string_view json(reinterpret_cast<const char*>(data + 4), jsonSize);
  const std::string_view shard(reinterpret_cast<const char*>(data + 4 + jsonSize), size - 4 - jsonSize);
  try {
    TNetworkModel::Parse(json, shard, "model.json", "group1-shard1of1.bin");
  } catch (const TNetworkModelError& e) {
    if (e.File() != "model.json" && e.File() != "group1-shard1of1.bin") std::abort();
  }
  return 0;
}
