/*
 * Keeps records in one registry key, each as a binary value paired with an integer " Size" value,
 * and plain integers beside them. Every call opens the key at KeyPath, so SetProductKey must run
 * first. Reads close the key through KeyCloser on every way out, and writes close it after
 * writing. GetZuziReg hands out the store installed by SetZuziReg, or else one built at first use
 * over the current user's registry.
 */
#include "core/Iregistry.h"

#include <atomic>

#include "core/ProductInfo.h"

namespace {

// Closes the key on every way out of a read, exceptions included (a read leaves nothing to write).
class KeyCloser {
public:
  explicit KeyCloser(platform::Registry& registry) : registry_(registry) {}
  // An exception from closing is swallowed because the destructor may run while another exception
  // is unwinding.
  ~KeyCloser() {
    try {
      registry_.CloseKey();
    } catch (const platform::ERegistryException&) {
    }
  }
  KeyCloser(const KeyCloser&) = delete;
  KeyCloser& operator=(const KeyCloser&) = delete;

private:
  platform::Registry& registry_;
};

std::atomic<TZuziReg*> g_installed{nullptr};

}  // namespace

TZuziReg::TZuziReg() = default;

TZuziReg::TZuziReg(const std::string& storePath) : registry_(storePath) {}

TZuziReg::~TZuziReg() = default;

void TZuziReg::SetProductKey() { keyPath_ = std::string(kRegistryRootKey) + ProductString; }

bool TZuziReg::ReadBlob(const std::string& name, std::vector<char>& out) {
  if (!registry_.OpenKey(keyPath_, false)) return false;
  KeyCloser closer(registry_);
  const int32_t stored = registry_.ReadInteger(name + " Size");
  // A stored -1 becomes 4294967295, so any existing data value counts as shorter and the read
  // returns false.
  const uint32_t size = static_cast<uint32_t>(stored);  // the value is an unsigned 32-bit count
  // The data value's own size is looked at before anything is allocated, so a damaged size value cannot
  // ask for a huge buffer.
  const int actual = registry_.GetDataSize(name);
  if (actual < 0) return false;
  // With a size value of 10, a 12-byte data value throws, an 8-byte one returns false, and only a
  // 10-byte one is read.
  if (registry_.GetDataType(name) != platform::RegistryValueType::Binary ||
      static_cast<uint32_t>(actual) > size)
    throw platform::ERegistryException("Invalid data type for '" + name + "'");
  if (static_cast<uint32_t>(actual) < size) return false;
  std::vector<char> bytes(static_cast<size_t>(actual));
  registry_.ReadBinaryData(name, bytes.data(), actual);
  // Out is replaced only on success; every false return or exception leaves it untouched.
  out = std::move(bytes);
  return true;
}

bool TZuziReg::WriteBlob(const std::string& name, const std::vector<char>& data) {
  if (!registry_.OpenKey(keyPath_, true)) return false;
  registry_.WriteInteger(name + " Size", static_cast<int32_t>(data.size()));
  registry_.WriteBinaryData(name, data.data(), static_cast<int>(data.size()));
  registry_.CloseKey();
  return true;
}

int32_t TZuziReg::ReadInteger(const std::string& name, int32_t fallback) {
  try {
    if (!registry_.OpenKeyReadOnly(keyPath_)) return fallback;
    KeyCloser closer(registry_);
    if (registry_.GetDataType(name) != platform::RegistryValueType::Integer) return fallback;
    return registry_.ReadInteger(name);
  } catch (const platform::ERegistryException&) {
    return fallback;
  }
}

bool TZuziReg::WriteInteger(const std::string& name, int32_t value) {
  if (!registry_.OpenKey(keyPath_, true)) return false;
  registry_.WriteInteger(name, value);
  registry_.CloseKey();
  return true;
}

TZuziReg& GetZuziReg() {
  // The acquire load pairs with the release store in SetZuziReg, so a store installed on another
  // thread is seen fully built.
  if (TZuziReg* installed = g_installed.load(std::memory_order_acquire)) return *installed;
  static TZuziReg current;
  return current;
}

void SetZuziReg(TZuziReg* reg) { g_installed.store(reg, std::memory_order_release); }
