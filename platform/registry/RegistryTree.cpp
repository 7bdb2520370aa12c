/*
 * Holds the in-memory registry tree and its lookups. Every search walks a key's vector in order
 * and matches names with SameRegistryName, so names compare without ASCII case but keep the case
 * they were stored with. SplitKeyPath turns a backslash path into names, and FindKey and MakeKey
 * walk those names down from a root, one subkey per name.
 */
#include "platform/registry/RegistryTree.h"

#include <algorithm>

namespace platform {

namespace {
// Folds only ASCII A to Z; any other byte, including each byte of a multibyte UTF-8 character,
// must match exactly.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
}  // namespace

bool SameRegistryName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

RegistryKey* RegistryKey::FindSubkey(const std::string& child) {
  for (RegistryKey& k : subkeys)
    if (SameRegistryName(k.name, child)) return &k;
  return nullptr;
}

const RegistryKey* RegistryKey::FindSubkey(const std::string& child) const {
  // Shares the non-const search. The key found is handed back as const, so nothing is ever written
  // through the cast.
  return const_cast<RegistryKey*>(this)->FindSubkey(child);
}

RegistryValue* RegistryKey::FindValue(const std::string& valueName) {
  for (auto& entry : values)
    if (SameRegistryName(entry.first, valueName)) return &entry.second;
  return nullptr;
}

const RegistryValue* RegistryKey::FindValue(const std::string& valueName) const {
  return const_cast<RegistryKey*>(this)->FindValue(valueName);
}

RegistryKey& RegistryKey::SubkeyOrNew(const std::string& child) {
  if (RegistryKey* existing = FindSubkey(child)) return *existing;
  // push_back may move the vector's storage, so references or pointers to other subkeys of this
  // key taken before this call are no longer valid afterwards.
  subkeys.push_back(RegistryKey{child, {}, {}});
  return subkeys.back();
}

void RegistryKey::SetValue(const std::string& valueName, RegistryValue value) {
  // An existing value keeps its place in the order and the case of the name it was first made
  // with; only its type and data change.
  if (RegistryValue* existing = FindValue(valueName)) {
    *existing = std::move(value);
    return;
  }
  values.emplace_back(valueName, std::move(value));
}

bool RegistryKey::EraseValue(const std::string& valueName) {
  auto it = std::find_if(values.begin(), values.end(),
                         [&](const auto& entry) { return SameRegistryName(entry.first, valueName); });
  if (it == values.end()) return false;
  values.erase(it);
  return true;
}

bool RegistryKey::EraseSubkey(const std::string& child) {
  auto it = std::find_if(subkeys.begin(), subkeys.end(),
                         [&](const RegistryKey& k) { return SameRegistryName(k.name, child); });
  if (it == subkeys.end()) return false;
  subkeys.erase(it);
  return true;
}

std::vector<std::string> SplitKeyPath(const std::string& path, bool* absolute) {
  // Example: "\Software\\Rerarezaz\" gives absolute true and the parts Software and Rerarezaz. An
  // empty path gives no parts, which FindKey takes as the root itself.
  if (absolute) *absolute = !path.empty() && path[0] == '\\';
  std::vector<std::string> parts;
  std::string part;
  for (char c : path) {
    if (c == '\\') {
      if (!part.empty()) parts.push_back(std::move(part));
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) parts.push_back(std::move(part));
  return parts;
}

const RegistryKey* FindKey(const RegistryKey& root, const std::vector<std::string>& path) {
  const RegistryKey* key = &root;
  for (const std::string& part : path) {
    key = key->FindSubkey(part);
    if (!key) return nullptr;
  }
  return key;
}

RegistryKey* FindKey(RegistryKey& root, const std::vector<std::string>& path) {
  return const_cast<RegistryKey*>(FindKey(static_cast<const RegistryKey&>(root), path));
}

RegistryKey& MakeKey(RegistryKey& root, const std::vector<std::string>& path) {
  RegistryKey* key = &root;
  for (const std::string& part : path) key = &key->SubkeyOrNew(part);
  return *key;
}

}  // namespace platform
