// The records stored in the registry, each a binary value beside an integer value with its size, on
// arbitrary stores. The first byte picks the record (one of the window states) and how the store is made:
// - from the input's own bytes as the registry's tree (the product key and everything else in it), or
// - as the product key with the size value and the data value of types and contents taken from the input.
// Reading the record must either refuse it (false or the registry's exception) or give exactly the data
// value, when that is binary and as long as the size value says; loading the window's state from it must
// either succeed or fail with the program's read error.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/iRealTimeForm.h"
#include "app/iRecordWave.h"
#include "app/iequaliz.h"
#include "core/Iregistry.h"
#include "core/ProductInfo.h"
#include "core/TAllPluginData.h"
#include "platform/registry/RegistryFile.h"

namespace {

using platform::RegistryKey;
using platform::RegistryValue;
using platform::RegistryValueType;

const char* const kBlobNames[] = {"Real Time Converter", "Wave Recorder", "Equalizer"};

std::string BlobScratchPath() {
  static const std::string path = [] {
    const char* dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    return std::string(dir) + "/rz-fuzz-registry-blobs-" + std::to_string(getpid());
  }();
  return path;
}

RegistryValueType TypeOf(uint8_t bits) {
  static const RegistryValueType kTypes[] = {RegistryValueType::Binary, RegistryValueType::Integer,
                                             RegistryValueType::String, RegistryValueType::Binary};
  return kTypes[bits % 4];
}

// The product key holding "<name> Size" and "<name>", or either missing.
bool BuildPair(const uint8_t* data, size_t size, const std::string& name, RegistryKey& root) {
  if (size < 2) return false;
  const uint8_t layout = data[0];
  const size_t sizeBytes = std::min<size_t>(data[1] % 8, size - 2);
  RegistryKey& key = platform::MakeKey(root, platform::SplitKeyPath(std::string(kRegistryRootKey) + ProductString));
  if (!(layout & 0x10)) {
    RegistryValue value;
    value.type = TypeOf(layout);
    value.data.assign(data + 2, data + 2 + sizeBytes);
    key.SetValue(name + " Size", value);
  }
  if (!(layout & 0x20)) {
    RegistryValue value;
    value.type = TypeOf(layout >> 2);
    value.data.assign(data + 2 + sizeBytes, data + size);
    key.SetValue(name, value);
  }
  return true;
}

template <class State>
void LoadState(const std::string& name) {
  State state;
  try {
    LoadStateFromRegistry(state, name);
  } catch (const std::runtime_error& e) {
    if (std::strcmp(e.what(), kRegistryReadErrorText) != 0) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int record = data[0] % 3;
  const std::string name = kBlobNames[record];
  RegistryKey root;
  if (data[0] & 0x80) {
    if (!platform::DecodeRegistryPayload(data + 1, size - 1, root)) return 0;
  } else if (!BuildPair(data + 1, size - 1, name, root)) {
    return 0;
  }
  const std::string path = BlobScratchPath();
  std::string error;
  if (!platform::SaveRegistryFile(path, root, error)) return 0;

  TZuziReg reg(path);
  reg.SetProductKey();
  const RegistryKey* key = platform::FindKey(root, platform::SplitKeyPath(reg.KeyPath()));
  std::vector<char> blob;
  bool read = false;
  try {
    read = reg.ReadBlob(name, blob);
  } catch (const platform::ERegistryException&) {
  }
  if (read) {
    const RegistryValue* sizeValue = key ? key->FindValue(name + " Size") : nullptr;
    const RegistryValue* dataValue = key ? key->FindValue(name) : nullptr;
    if (!sizeValue || !dataValue || dataValue->type != RegistryValueType::Binary ||
        sizeValue->type != RegistryValueType::Integer || sizeValue->data.size() != 4)
      std::abort();
    uint32_t stored = 0;
    std::memcpy(&stored, sizeValue->data.data(), 4);  // little-endian on every machine the program runs on
    if (stored != dataValue->data.size() || blob.size() != stored ||
        (stored && std::memcmp(blob.data(), dataValue->data.data(), stored) != 0))
      std::abort();
  }

  SetZuziReg(&reg);
  switch (record) {
    case 0: LoadState<TRealTimeState>(name); break;
    case 1: LoadState<TWaveRecState>(name); break;
    case 2: LoadState<TEqualizerState>(name); break;
  }
  SetZuziReg(nullptr);
  unlink(path.c_str());
  return 0;
}
