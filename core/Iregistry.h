// The registry store: every stored record lives under the product key of the current user's registry as a
// pair of values, a binary value with the record's archive image and an integer value named after it plus
// " Size" holding its byte count.
#pragma once

#include <string>
#include <vector>

#include "platform/registry/Registry.h"

inline constexpr const char* kRegistryRootKey = "\\Software\\Rerarezaz\\";

class TZuziReg {
public:
  // Over the current user's registry, or over the given store file.
  TZuziReg();
  explicit TZuziReg(const std::string& storePath);
  virtual ~TZuziReg();
  TZuziReg(const TZuziReg&) = delete;
  TZuziReg& operator=(const TZuziReg&) = delete;

  // Key path := "\Software\Rerarezaz\" + the product string.
  void SetProductKey();
  const std::string& KeyPath() const { return keyPath_; }
  // The file of the store (others that keep values in the same registry open it too).
  const std::string& StorePath() const { return registry_.StorePath(); }

  // False when the product key does not exist (nothing is made) or the data value is missing or shorter
  // than its size value. Raises platform::ERegistryException when the size value is missing or not an
  // integer, or the data value is not binary or longer than the size value.
  bool ReadBlob(const std::string& name, std::vector<char>& out);

  // False when the product key cannot be opened or made. The size and the data are saved together in one
  // write; a failed write raises platform::ERegistryException.
  bool WriteBlob(const std::string& name, const std::vector<char>& data);

  // A plain integer value under the product key: the fallback when the key or the value is missing or holds
  // another type; writing makes the key and raises platform::ERegistryException when the write fails.
  int32_t ReadInteger(const std::string& name, int32_t fallback);
  bool WriteInteger(const std::string& name, int32_t value);

private:
  platform::Registry registry_;
  std::string keyPath_;
};

// The process-wide store, made over the current user's registry at the first call unless another one
// has been installed.
TZuziReg& GetZuziReg();
// Installs the process-wide store (tests install one over a file of their own); null returns to the
// current user's.
void SetZuziReg(TZuziReg* reg);
