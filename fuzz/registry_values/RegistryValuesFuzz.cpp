// The recognition settings read from an arbitrary store at start: "Options" (with or without the flag that
// keeps the recognition settings), "Settings" and the values beside it that its record has no room for
// (the network's settings, its notes and bends, the beat tracker's switches). The first byte picks how the
// store is made: from the input's own bytes as the registry's tree, or as the product key holding the
// program's own values with one of them (picked by the second byte) replaced by a value whose type, size
// and bytes come from the input. Reading must never fail otherwise than as a first run, every setting read
// must lie within its range, and what is read must be read again the same once saved.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/Iregistry.h"
#include "core/ProductInfo.h"
#include "core/StoredSettings.h"
#include "core/halgdat.h"
#include "core/wGenData.h"
#include "platform/registry/RegistryFile.h"

namespace {

using platform::RegistryKey;
using platform::RegistryValue;
using platform::RegistryValueType;

const char* const kValueNames[] = {kOptionsValueName,        kSettingsValueName,    kNetworkSettingsValueName,
                              kNetworkNotesValueName,   kBeatSettingsValueName, kNetworkBendsValueName};

std::string ValueScratchPath() {
  static const std::string path = [] {
    const char* dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    return std::string(dir) + "/rz-fuzz-registry-values-" + std::to_string(getpid());
  }();
  return path;
}

// Every setting within its row's range.
bool InRange(const halgdat& settings) {
  auto within = [](const DataItem& item) {
    const TAlgParamRow& row = AlgParamRow(item.id);
    return item.value >= row.min && item.value <= row.max;
  };
  for (const DataItem& item : settings.items)
    if (!within(item)) return false;
  for (const DataItem& item : settings.network)
    if (!within(item)) return false;
  for (const DataItem& item : settings.beats)
    if (!within(item)) return false;
  return true;
}

std::vector<int32_t> ValuesOf(const halgdat& settings) {
  std::vector<int32_t> values;
  for (const DataItem& item : settings.items) values.push_back(item.value);
  for (const DataItem& item : settings.network) values.push_back(item.value);
  for (const DataItem& item : settings.beats) values.push_back(item.value);
  return values;
}

// The program's own store of settings away from their defaults (RecSave as the input says), then one value
// (or its size) replaced from the input.
bool BuildStore(const uint8_t* data, size_t size, RegistryKey& root) {
  if (size < 3) return false;
  const std::string path = ValueScratchPath();
  {
    TZuziReg reg(path);
    reg.SetProductKey();
    *GetGenData() = wGenData();
    GetGenData()->RecSave = (data[0] & 1) != 0;
    GetAlgData()->SetDefaults();
    GetAlgData()->Item(apNetNotes).SetValue(1);
    GetAlgData()->Item(apNetBends).SetValue(0);
    GetAlgData()->Item(apNetBeats).SetValue(0);
    GetAlgData()->Item(apBeats).SetValue(1);
    SaveStoredSettings(reg, nullptr);
  }
  platform::LoadRegistryFile(path, root);
  RegistryKey& key = platform::MakeKey(root, platform::SplitKeyPath(std::string(kRegistryRootKey) + ProductString));
  const std::string name = std::string(kValueNames[data[1] % 6]) + ((data[1] & 0x80) ? " Size" : "");
  RegistryValue value;
  static const RegistryValueType kTypes[] = {RegistryValueType::Binary, RegistryValueType::Integer,
                                             RegistryValueType::String, RegistryValueType::Binary};
  value.type = kTypes[data[2] % 4];
  value.data.assign(data + 3, data + size);
  key.SetValue(name, value);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  RegistryKey root;
  if (data[0] & 0x80) {
    if (!platform::DecodeRegistryPayload(data + 1, size - 1, root)) return 0;
  } else if (!BuildStore(data + 1, size - 1, root)) {
    return 0;
  }
  const std::string path = ValueScratchPath();
  std::string error;
  if (!platform::SaveRegistryFile(path, root, error)) return 0;
  TZuziReg reg(path);
  reg.SetProductKey();
  *GetGenData() = wGenData();
  GetAlgData()->SetDefaults();
  const bool read = LoadStoredSettings(reg);
  if (!InRange(*GetAlgData())) std::abort();
  // What was read comes back the same from the program's own store of it.
  if (read && GetGenData()->RecSave) {
    const std::vector<int32_t> values = ValuesOf(*GetAlgData());
    SaveStoredSettings(reg, nullptr);
    GetAlgData()->SetDefaults();
    if (!LoadStoredSettings(reg) || ValuesOf(*GetAlgData()) != values) std::abort();
  }
  unlink(path.c_str());
  return 0;
}
