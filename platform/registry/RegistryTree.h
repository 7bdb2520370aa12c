// The registry of the current user held in memory: a tree of keys, each with typed values and subkeys.
// Key and value names compare without regard to ASCII case and keep the case they were made with, as in
// the system registry the program was written for.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace platform {

enum class RegistryValueType : uint8_t {
  String = 1,   // text without its terminator
  Binary = 3,   // bytes
  Integer = 4,  // 32-bit integer, four bytes little-endian
};

struct RegistryValue {
  RegistryValueType type = RegistryValueType::Binary;
  std::vector<uint8_t> data;
};

struct RegistryKey {
  std::string name;
  std::vector<std::pair<std::string, RegistryValue>> values;  // in the order they were made
  std::vector<RegistryKey> subkeys;

  RegistryKey* FindSubkey(const std::string& child);
  const RegistryKey* FindSubkey(const std::string& child) const;
  RegistryValue* FindValue(const std::string& valueName);
  const RegistryValue* FindValue(const std::string& valueName) const;

  RegistryKey& SubkeyOrNew(const std::string& child);
  void SetValue(const std::string& valueName, RegistryValue value);
  bool EraseValue(const std::string& valueName);
  bool EraseSubkey(const std::string& child);  // with everything below it
};

bool SameRegistryName(const std::string& a, const std::string& b);

// The names along a key path written with backslashes ("\Software\Rerarezaz" or "Software\Rerarezaz");
// empty parts are dropped. Sets absolute when the path starts with a backslash.
std::vector<std::string> SplitKeyPath(const std::string& path, bool* absolute = nullptr);

// The key at the path below root, or null.
const RegistryKey* FindKey(const RegistryKey& root, const std::vector<std::string>& path);
RegistryKey* FindKey(RegistryKey& root, const std::vector<std::string>& path);

// The key at the path, made with every missing key above it.
RegistryKey& MakeKey(RegistryKey& root, const std::vector<std::string>& path);

}  // namespace platform
