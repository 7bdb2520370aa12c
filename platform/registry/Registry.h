// Access to the registry of the current user, in the manner of the form library's registry object: open
// a key (optionally making it), read and write typed values in it, close it. Lazy writing is off: closing a
// key after changes writes them to the store at once, all of them in one atomic save, so values written
// together (a record and its size) reach the file together or not at all.
//
// Each save merges this object's changes into the file as it is at that moment, under a lock shared by
// every process of the user, so two instances of the program do not undo each other's values.
//
// Failures: opening reports false; reading a value that is missing (numbers) or has the wrong type, and a
// save that cannot be written, raise ERegistryException (not a standard exception).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Exception.h"
#include "platform/registry/RegistryTree.h"

namespace platform {

class Registry {
public:
  // The store of the current user (DefaultRegistryPath), or the given file.
  Registry();
  explicit Registry(std::string storePath);
  // Closes the current key; a failure to write is not reported here (call CloseKey to learn of it).
  ~Registry();
  Registry(const Registry&) = delete;
  Registry& operator=(const Registry&) = delete;

  const std::string& StorePath() const { return storePath_; }

  // Makes key the current key. A path beginning with a backslash starts at the root, any other path at
  // the current key. Without canCreate a missing key gives false; with it, every missing key along the
  // path is made (false when the store's directory cannot be made).
  bool OpenKey(const std::string& key, bool canCreate);
  // The same without creating; writing through such a key raises ERegistryException.
  bool OpenKeyReadOnly(const std::string& key);
  // Writes the changes made since the last close and leaves the root current. Raises ERegistryException
  // when they cannot be written (they are then lost).
  void CloseKey();

  // The current key's path from the root, with a leading backslash ("\" for the root).
  std::string CurrentPath() const;

  bool KeyExists(const std::string& key);
  // Erases the key with every value and key below it; false when it does not exist.
  bool DeleteKey(const std::string& key);
  std::vector<std::string> GetKeyNames() const;
  std::vector<std::string> GetValueNames() const;

  bool ValueExists(const std::string& name) const;
  bool DeleteValue(const std::string& name);
  // The value's size in bytes, or -1 when it is missing.
  int GetDataSize(const std::string& name) const;
  std::optional<RegistryValueType> GetDataType(const std::string& name) const;

  // Raises ERegistryException when the value is missing or not an integer.
  int32_t ReadInteger(const std::string& name) const;
  // An empty string when the value is missing; raises ERegistryException when it is not a string.
  std::string ReadString(const std::string& name) const;
  // Copies the value into buffer and returns its size; 0 when it is missing. Raises ERegistryException
  // when it is not binary or longer than bufferSize.
  int ReadBinaryData(const std::string& name, void* buffer, int bufferSize) const;

  // Raise ERegistryException when no key is open for writing.
  void WriteInteger(const std::string& name, int32_t value);
  void WriteString(const std::string& name, const std::string& value);
  void WriteBinaryData(const std::string& name, const void* data, int size);

private:
  struct Change {
    enum Kind { MakeKey, SetValue, EraseValue, EraseKey } kind;
    std::vector<std::string> key;
    std::string name;  // value name; the key's own name for EraseKey
    RegistryValue value;
  };

  std::vector<std::string> Resolve(const std::string& key, bool* absolute = nullptr) const;
  const RegistryKey* Current() const;
  void Apply(const Change& change);
  void Record(Change change);
  void Reload();
  void Flush();
  void CheckWritable(const std::string& name) const;
  const RegistryValue* Value(const std::string& name) const;

  std::string storePath_;
  RegistryKey snapshot_;  // the file as last read, with this object's changes applied
  std::vector<std::string> current_;  // path of the current key
  bool readOnly_ = false;
  std::vector<Change> pending_;
};

}  // namespace platform
