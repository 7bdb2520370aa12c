// The registry file reader against arbitrary bytes. The input is tried both as a whole file and as a bare
// tree (the checksum would otherwise stop nearly every input before the structure is looked at). Neither
// may crash, and whatever decodes must encode back to exactly the bytes it came from.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/registry/RegistryFile.h"

namespace {
void CheckRoundTrip(const std::vector<uint8_t>& again, const uint8_t* data, size_t size) {
  if (again.size() != size || (size && std::memcmp(again.data(), data, size) != 0)) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::RegistryKey root;
  if (platform::DecodeRegistry(data, size, root)) CheckRoundTrip(platform::EncodeRegistry(root), data, size);
  if (platform::DecodeRegistryPayload(data, size, root))
    CheckRoundTrip(platform::EncodeRegistryPayload(root), data, size);
  return 0;
}
